/*
 * Checks the window helpers through real, exposed widgets, addressed by the native id that idOf
 * returns, and then the bookmark functions without any window. The window tests change a widget
 * through its id and read the result back from Qt: the palette, the title or the transient parent.
 * The bookmark test expects keys to be computed while every save, choose and resolve call it makes
 * reports failure and leaves outputs empty.
 */
#include "app/ui/platform/platform_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>

#include "app/ui/platform/security_scoped_bookmarks.h"

using namespace quorvex::app::ui;

namespace {

// Calling winId() makes Qt create the native window if there is none yet, so the id is usable at
// once. The cast turns Qt's pointer-sized id into the integer type the helpers take.
unsigned long long idOf(QWidget& widget) { return static_cast<unsigned long long>(widget.winId()); }

TEST(PlatformWindow, MainWindowGetsTheBackgroundAndTitle) {
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    setupMacWindow(idOf(window), true);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(30, 30, 30));
    setupMacWindow(idOf(window), false);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::white));
    setMacWindowTitle(idOf(window), QStringLiteral("QUORVEX Ruru"), true);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("QUORVEX Ruru"));
    // This entry point takes the same native handle as a void pointer instead of an integer, and
    // must reach the same widget and paint the same dark background.
    quorvex::core::platform::setupPlatformWindow(reinterpret_cast<void*>(window.winId()), true);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(30, 30, 30));
}

// The first five calls have no expectation after them, so returning normally is what they check.
// The last two cover a pair of equal zero ids, which must not count as attached, and a nonzero id
// that belongs to none of the test's widgets.
TEST(PlatformWindow, UnknownIdentifiersDoNothing) {
    setupMacWindow(0, true);
    setMacWindowTitle(0, QStringLiteral("x"), false);
    setupMacModalDialogWindow(0);
    attachMacDrawerWindow(0, 0);
    detachMacDrawerWindow(0);
    EXPECT_FALSE(isMacDrawerWindowAttached(0, 0));
    EXPECT_FALSE(isMacDrawerWindowAttached(0x7fffffff, 0));
}

TEST(PlatformWindow, DrawerAttachesOnceAndMovesToANewParent) {
    QWidget first;
    QWidget second;
    QWidget drawer;
    for (QWidget* w : {&first, &second, &drawer}) {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    EXPECT_FALSE(isMacDrawerWindowAttached(idOf(drawer), idOf(first)));
    attachMacDrawerWindow(idOf(drawer), idOf(first));
    // Repeating the attach must leave the pair attached, so callers may call it again without
    // detaching first.
    attachMacDrawerWindow(idOf(drawer), idOf(first));
    EXPECT_TRUE(isMacDrawerWindowAttached(idOf(drawer), idOf(first)));
    EXPECT_EQ(drawer.windowHandle()->transientParent(), first.windowHandle());

    // There is no detach in between: attaching to a second parent has to drop the first relation
    // by itself.
    attachMacDrawerWindow(idOf(drawer), idOf(second));
    EXPECT_FALSE(isMacDrawerWindowAttached(idOf(drawer), idOf(first)));
    EXPECT_TRUE(isMacDrawerWindowAttached(idOf(drawer), idOf(second)));

    detachMacDrawerWindow(idOf(drawer));
    EXPECT_FALSE(isMacDrawerWindowAttached(idOf(drawer), idOf(second)));
    EXPECT_EQ(drawer.windowHandle()->transientParent(), nullptr);

    // A window is never glued to itself.
    attachMacDrawerWindow(idOf(drawer), idOf(drawer));
    EXPECT_FALSE(isMacDrawerWindowAttached(idOf(drawer), idOf(drawer)));
}

TEST(SecurityScopedBookmarks, KeysHashThePathAndNothingIsStored) {
    EXPECT_TRUE(SecurityScopedBookmarkKeyForPath(QString()).isNull());
    EXPECT_TRUE(SecurityScopedExportBookmarkKeyForPath(QString()).isNull());
    const QString key = SecurityScopedBookmarkKeyForPath(QStringLiteral("/clips/A001.qvxc"));
    // The prefix "masBookmarks/importFiles/" is 25 characters long and 64 more follow. The path
    // itself has only 16, so the key cannot simply be the prefix plus the path.
    EXPECT_EQ(key.size(), 25 + 64);
    EXPECT_TRUE(key.startsWith(QStringLiteral("masBookmarks/importFiles/")));
    EXPECT_TRUE(SecurityScopedExportBookmarkKeyForPath(QStringLiteral("/out"))
                    .startsWith(QStringLiteral("masBookmarks/exportDirectories/")));

    EXPECT_FALSE(SaveSecurityScopedBookmarkData(QStringLiteral("/a"), QByteArray("x")));
    EXPECT_FALSE(SaveSecurityScopedBookmarkForPath(QStringLiteral("/a"), key));
    // Both outputs start filled, so finding them empty afterwards shows that a failed choice
    // clears them. The stale flag below starts as true for the same reason.
    QString path = QStringLiteral("keep?");
    QByteArray bookmark("keep?");
    EXPECT_FALSE(ChooseSecurityScopedDirectory(0, QString(), QString(), &path, &bookmark));
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(bookmark.isEmpty());
    bool stale = true;
    EXPECT_TRUE(ResolveSecurityScopedBookmarkPath(key, &stale).isEmpty());
    EXPECT_FALSE(stale);

    SecurityScopedAccess access(QStringLiteral("/clips/A001.qvxc"));
    EXPECT_FALSE(access.isValid());
    EXPECT_FALSE(access.isStale());
    EXPECT_TRUE(access.path().isEmpty());
    // Moving an invalid access must give another invalid one. The source is not read again after
    // the move.
    SecurityScopedAccess moved = std::move(access);
    EXPECT_FALSE(moved.isValid());
    EXPECT_FALSE(CreateInputFileSecurityScopedAccess(QStringLiteral("/x")).isValid());
}

}  // namespace
