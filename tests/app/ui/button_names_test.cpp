// Controls that show only an icon say what they do: each has a tooltip and an accessible name, in
// the main window (both tabs, with a clip open and a job queued) and in the dialogs it opens. The
// playback-mode button also says which mode is on. The styled tooltips of the transport row are
// kept as screenshots, light and dark, in the build folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/platform/qt_platform_gl.h"
#include "app/ui/main_window_form.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "core/interfaces/platform_gl.h"
#include "tests/app/ui/gl_test_support.h"
#include "tests/app/ui/main_window_test_support.h"

namespace quorvex::app::ui {
namespace {

using Access = MainWindowTestAccess;
using test_support::MainWindowTest;

// What a visible button that shows no text lacks, one line each ("name: no tooltip"); check
// boxes and radio buttons are left out, their mark is not an icon.
QStringList unnamedIconOnlyButtons(const QWidget* root) {
    QStringList missing;
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !button->text().trimmed().isEmpty()) continue;
        if (qobject_cast<const QCheckBox*>(button) != nullptr || qobject_cast<const QRadioButton*>(button) != nullptr)
            continue;
        const QString name = QStringLiteral("%1 (%2)").arg(button->objectName(),
                                                         QString::fromLatin1(button->metaObject()->className()));
        if (button->toolTip().trimmed().isEmpty()) missing << name + QStringLiteral(": no tooltip");
        if (button->accessibleName().trimmed().isEmpty()) missing << name + QStringLiteral(": no accessible name");
    }
    return missing;
}

// A button by object name, or by its tooltip where it has no object name.
QAbstractButton* buttonNamed(QWidget& root, const char* name) {
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (button->objectName() == QLatin1String(name) || button->toolTip() == QLatin1String(name)) return button;
    return nullptr;
}

class ButtonNamesTest : public MainWindowTest {
protected:
    static void SetUpTestSuite() {
        test::useCoreProfileByDefault();
        core::RegisterPlatformGL(std::make_shared<QtPlatformGL>());
    }

    // Runs `open`, and checks the modal dialog it opens before closing it again.
    static QStringList unnamedInModalOpenedBy(const std::function<void()>& open, QString* className) {
        QStringList missing;
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || seen) return;
            seen = true;
            QTest::qWait(100);
            *className = QString::fromLatin1(dialog->metaObject()->className());
            missing = unnamedIconOnlyButtons(dialog);
            dialog->reject();
        });
        poll.start(20);
        open();
        (void)QTest::qWaitFor([&] { return seen; }, 5000);
        QTest::qWait(50);
        return missing;
    }
};

TEST_F(ButtonNamesTest, EveryIconOnlyButtonOfTheWindowAndItsDialogsHasATooltipAndAName) {
    std::unique_ptr<MainWindow> window = openWindowWithClipAndJob(false);
    Ui_MainWindowUI& form = Access::form(*window);
    auto join = [](const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); };

    for (const int tab : {0, 1}) {
        form.tabWidget->setCurrentIndex(tab);
        QTest::qWait(100);
        EXPECT_EQ(join(unnamedIconOnlyButtons(window.get())), "") << "the window on tab " << tab;
    }

    // The dialogs the window opens: on the clips tab Export Current opens the render settings, on
    // the queue tab the export dialog; the settings header's buttons open the save-preset dialog
    // and the presets drawer; Remove asks first.
    struct Case {
        const char* button;
        int tab;
    };
    for (const Case& c : {Case{"pushButton_exportone", 0}, Case{"pushButton_exportone", 1},
                          Case{"pushButton_delete_import", 0}, Case{"Save current settings as preset", 0}}) {
        form.tabWidget->setCurrentIndex(c.tab);
        QTest::qWait(100);
        QAbstractButton* button = buttonNamed(*window, c.button);
        ASSERT_NE(button, nullptr) << c.button;
        QString dialog;
        const QStringList missing =
            unnamedInModalOpenedBy([&] { QTimer::singleShot(0, button, &QAbstractButton::click); }, &dialog);
        EXPECT_FALSE(dialog.isEmpty()) << c.button << " on tab " << c.tab << " opened nothing";
        EXPECT_EQ(join(missing), "") << dialog.toStdString();
    }
    form.tabWidget->setCurrentIndex(0);
    QTest::qWait(100);
    QAbstractButton* presets = buttonNamed(*window, "Open saved presets");
    ASSERT_NE(presets, nullptr);
    presets->click();
    QDialog* drawer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QDialog* each : window->findChildren<QDialog*>())
            if (each->isVisible()) drawer = each;
        return drawer != nullptr;
    }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(join(unnamedIconOnlyButtons(drawer)), "") << drawer->metaObject()->className();
    drawer->close();
}

// The mode button's tooltip and name follow the mode it shows, press by press.
TEST_F(ButtonNamesTest, ThePlaybackModeButtonSaysWhichModeIsOn) {
    std::unique_ptr<MainWindow> window = openWindowWithClipAndJob(false);
    QPushButton* button = Access::playbackModeButton(*window);
    ASSERT_NE(button, nullptr);
    for (const char* mode : {"Single", "Loop Clip", "List Loop", "Single"}) {
        const QString expected = QStringLiteral("Global playback mode: %1").arg(QLatin1String(mode));
        EXPECT_EQ(button->toolTip(), expected);
        EXPECT_EQ(button->accessibleName(), expected);
        EXPECT_FALSE(button->accessibleDescription().isEmpty());
        button->click();
    }
}

// Hovering each button of the transport row shows its styled tooltip; a sheet of them, light and
// dark, is kept for a look.
TEST_F(ButtonNamesTest, TransportTooltipsShowWhatEachButtonDoes) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        std::unique_ptr<MainWindow> window = openWindowWithClipAndJob(dark);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::qWait(200);
        const QSize cell(300, 72);
        const QStringList names = {"pushButton_to1", "pushButton_is1", "pushButton_back1", "pushButton_playpause",
                                   "pushButton_forward1", "pushButton_is2", "pushButton_to2",
                                   "pushButton_reverseClip", "pushButton_playbackMode"};
        QImage sheet(cell.width() * 3, cell.height() * ((names.size() + 2) / 3), QImage::Format_RGB32);
        sheet.fill(dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white));
        QPainter painter(&sheet);
        int index = 0;
        for (const QString& name : names) {
            auto* button = window->findChild<QAbstractButton*>(name);
            ASSERT_NE(button, nullptr) << name.toStdString();
            const QPoint centre = button->rect().center();
            QHelpEvent help(QEvent::ToolTip, centre, button->mapToGlobal(centre));
            QApplication::sendEvent(button, &help);
            QWidget* tip = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->objectName() == QLatin1String("styledTooltipPopup") && top->isVisible()) tip = top;
                return tip != nullptr;
            }, 2000)) << name.toStdString();
            auto* label = tip->findChild<QLabel*>();
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), button->toolTip()) << name.toStdString();
            QTest::qWait(80);
            const QPoint origin = button->mapToGlobal(QPoint(-8, -8));
            const QPixmap shot = window->screen()->grabWindow(0, origin.x(), origin.y(), cell.width(), cell.height());
            painter.drawPixmap((index % 3) * cell.width(), (index / 3) * cell.height(), shot);
            ++index;
            QMouseEvent leave(QEvent::Leave, QPointF(), QPointF(), QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(button, &leave);
            // A tip still up is replaced by the next button's own.
            static_cast<void>(QTest::qWaitFor([&] { return !tip->isVisible(); }, 1000));
        }
        painter.end();
        EXPECT_TRUE(sheet.save(test_support::uiArtifact(
            QStringLiteral("transport_button_tooltips_%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")))));
    }
}

}  // namespace
}  // namespace quorvex::app::ui
