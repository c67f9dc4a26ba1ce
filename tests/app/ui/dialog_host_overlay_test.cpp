/*
 * Checks the layer that dims a host window while a dialog is open: which window is chosen, what
 * the layer covers, and when it disappears. Each test builds a host window with a nested preview
 * widget, attaches the helper for a dialog and looks the layer up among the host's direct
 * children. The layer spans the host, but its mask leaves out the preview's rectangle, and both
 * must follow a resize. One test renders the host under the light and dark sheets to compare
 * actual pixels.
 */
#include "app/ui/widgets/dialog_host_overlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include "tests/app/ui/theme_test_support.h"

using quorvex::app::ui::DialogHostOverlay;

namespace {

// A main window stand-in: a white window with the preview's native surface inside.
struct HostWindow {
    // The margins fix where the preview lies: 40 + 10 from the sides and 30 + 10 from top and
    // bottom. At 600 x 400 it starts at (50, 40) and measures 500 x 320.
    HostWindow() {
        window.setObjectName(QStringLiteral("hostWindow"));
        // The object name in the selector keeps the white background from applying to the child
        // widgets as well.
        window.setStyleSheet(QStringLiteral("QWidget#hostWindow { background: #FFFFFF; }"));
        window.setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(40, 30, 40, 30);
        auto* previewContainer = new QWidget(&window);
        auto* inner = new QVBoxLayout(previewContainer);
        inner->setContentsMargins(10, 10, 10, 10);
        gl = new QWidget(previewContainer);
        gl->setObjectName(QStringLiteral("glContainer"));
        inner->addWidget(gl);
        layout->addWidget(previewContainer);
        window.setGeometry(100, 100, 600, 400);
        window.show();
        // EXPECT is used because gtest's ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    QWidget* gl = nullptr;
};

// Returns null when no direct child has the name; the tests use that to prove the layer is gone.
QWidget* overlayOf(QWidget& host, const char* name) {
    return host.findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

TEST(DialogHostOverlay, CoversTheHostExceptTheGlContainerAndFollowsIt) {
    HostWindow host;
    QDialog dialog(&host.window);
    // The layer's name is this object name plus "Overlay", so it has to be set before attach().
    dialog.setObjectName(QStringLiteral("DialogRenderSettings"));
    DialogHostOverlay overlay(&dialog);
    ASSERT_EQ(DialogHostOverlay::hostFor(&dialog), &host.window);
    ASSERT_TRUE(overlay.attach());

    QWidget* layer = overlayOf(host.window, "DialogRenderSettingsOverlay");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(overlay.overlay(), layer);
    // The layer takes mouse events itself, so clicks do not fall through to the host's widgets.
    EXPECT_FALSE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(layer->testAttribute(Qt::WA_StyledBackground));
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(layer->geometry(), QRect(0, 0, 600, 400));
    const QRect hole(host.gl->mapTo(&host.window, QPoint(0, 0)), host.gl->size());
    EXPECT_EQ(layer->mask(), QRegion(0, 0, 600, 400).subtracted(hole));

    // A second show keeps the one overlay.
    EXPECT_TRUE(overlay.attach());
    EXPECT_EQ(
        host.window.findChildren<QWidget*>(QStringLiteral("DialogRenderSettingsOverlay")).size(),
        1);

    host.window.resize(700, 500);
    // Gives the event loop time to deliver the resize and lay out the preview again, which becomes
    // 600 x 420 at the same corner.
    QTest::qWait(20);
    EXPECT_EQ(layer->geometry(), QRect(0, 0, 700, 500));
    const QRect movedHole(host.gl->mapTo(&host.window, QPoint(0, 0)), host.gl->size());
    EXPECT_EQ(layer->mask(), QRegion(0, 0, 700, 500).subtracted(movedHole));

    overlay.drop();
    EXPECT_EQ(overlay.overlay(), nullptr);
    // No events run between the drop and this lookup, so the layer must leave the host at once,
    // not through a deferred deletion.
    EXPECT_EQ(overlayOf(host.window, "DialogRenderSettingsOverlay"), nullptr);
    // Dropped twice, or without a host: nothing happens.
    overlay.drop();
    overlay.updateGeometry();
}

TEST(DialogHostOverlay, ParentlessDialogDimsTheActiveWindowButNeverItself) {
    HostWindow host;
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("DialogExport"));
    DialogHostOverlay overlay(&dialog);
    QApplication::setActiveWindow(&host.window);
    EXPECT_EQ(DialogHostOverlay::hostFor(&dialog), &host.window);

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::setActiveWindow(&dialog);
    // With the dialog itself active and no parent there is no host left, so attach() reports false
    // and creates no layer.
    EXPECT_EQ(DialogHostOverlay::hostFor(&dialog), nullptr);
    EXPECT_FALSE(overlay.attach());
    EXPECT_EQ(overlay.overlay(), nullptr);
    EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("DialogExportOverlay")), nullptr);
}

TEST(DialogHostOverlay, HelperGoneTakesTheOverlayWithIt) {
    HostWindow host;
    auto* dialog = new QDialog(&host.window);
    dialog->setObjectName(QStringLiteral("DialogExport"));
    auto* overlay = new DialogHostOverlay(dialog);
    ASSERT_TRUE(overlay->attach());
    EXPECT_NE(overlayOf(host.window, "DialogExportOverlay"), nullptr);
    // The layer is a child of the host, not of the dialog, so Qt's own child deletion would not
    // remove it here.
    delete dialog;
    EXPECT_EQ(overlayOf(host.window, "DialogExportOverlay"), nullptr);
}

TEST(DialogHostOverlay, SheetsDimTheHostButNotThePreview) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Declared before the widgets, so it is built before them and destroyed after them.
        quorvex::test::ThemedSheet sheet(dark);
        HostWindow host;
        QDialog dialog(&host.window);
        dialog.setObjectName(QStringLiteral("DialogExport"));
        DialogHostOverlay overlay(&dialog);
        ASSERT_TRUE(overlay.attach());
        const QImage shot = host.window.grab().toImage();
        // (5, 5) lies in the host's margin, under the layer. The preview sample maps to (70, 60),
        // inside the hole.
        const QColor dimmed = shot.pixelColor(5, 5);
        const QColor preview = shot.pixelColor(host.gl->mapTo(&host.window, QPoint(20, 20)));
        EXPECT_EQ(preview, QColor(Qt::white));
        // White under the sheet's layer: rgba(0, 0, 0, 0.38) light, rgba(60, 60, 60, 0.58) dark.
        const int expected = dark ? 142 : 158;
        // Light: 255 x 0.62 = 158.1. Dark: 60 x 0.58 + 255 x 0.42 = 141.9. The tolerance of 2
        // absorbs rounding in the blending.
        EXPECT_NEAR(dimmed.red(), expected, 2);
        EXPECT_EQ(dimmed.red(), dimmed.blue());
    }
}

}  // namespace
