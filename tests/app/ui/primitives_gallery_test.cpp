// The themed primitives side by side in both appearances, saved as
// artifacts/ui/primitives_<appearance>.png for a look. Further primitives join as more tiles.
#include "tests/app/ui/primitives_gallery.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include "app/ui/dialogs/busy_progress_dialog.h"
#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/rich_text_escape.h"
#include "app/ui/theme/application_theme.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/popup_action_card.h"
#include "app/ui/widgets/styled_tooltip.h"
#include "app/ui/widgets/time_range_bar.h"
#include "tests/app/ui/theme_test_support.h"

namespace theme = quorvex::app::ui::theme;
namespace ui = quorvex::app::ui;
using quorvex::test::captureWidget;
using quorvex::test::GalleryTile;

namespace {

// Shows the widget, grabs it once the platform has exposed it and pending events have run, then
// hides it again. The caller keeps ownership, so a dialog on the stack works.
QImage shownCapture(QWidget* widget) {
    widget->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
    QApplication::processEvents();
    QImage image = captureWidget(widget);
    widget->hide();
    return image;
}

// Gives six tiles, provided exactly one tooltip window is found. The dialogs live in their own
// blocks, so each is destroyed before the next one opens.
QList<GalleryTile> dialogTiles(bool dark) {
    QList<GalleryTile> tiles;
    {
        ui::ConfirmDialog dialog(nullptr, dark);
        dialog.setTitle(QStringLiteral("Close QUORVEX?"));
        dialog.setMessage(QStringLiteral("Some export tasks are still pending. Close anyway?"),
                          false);
        dialog.setConfirmText(QStringLiteral("Close"));
        tiles.append({QStringLiteral("Confirm"), shownCapture(&dialog)});
    }
    {
        ui::ConfirmDialog dialog(nullptr, dark);
        dialog.setTitle(QStringLiteral("Delete this preset?"));
        dialog.setMessage(QStringLiteral("\"Night exterior\" will be removed.<br/>"
                                         "Clips keep their current settings.<br/>"
                                         "<span style=\"color:{{THEME_ACCENT}}\">This cannot be "
                                         "undone.</span>"),
                          false);
        dialog.setCancelText(QStringLiteral("CANCEL"));
        dialog.setConfirmText(QStringLiteral("DELETE"));
        dialog.setCancelDefault();
        dialog.setCardPresentation(true);
        tiles.append({QStringLiteral("Confirm, card"), shownCapture(&dialog)});
    }
    {
        ui::ConfirmDialog dialog(nullptr, dark);
        dialog.setTitle(QStringLiteral("Export Failed"));
        // Only the detail is escaped: its "<card>" would otherwise be read as a tag, while the
        // "<br/>" in front has to stay markup.
        dialog.setMessage(QStringLiteral("An error occurred during export:<br/>") +
                              ui::EscapeForRichText(QStringLiteral(
                                  "Not enough space on \"/media/<card>\"\nneeded 4.2 GB")),
                          true);
        dialog.setCancelVisible(false);
        dialog.setConfirmText(QStringLiteral("OK"));
        tiles.append({QStringLiteral("Confirm, error"), shownCapture(&dialog)});
    }
    {
        ui::BusyProgressDialog dialog(nullptr, dark);
        dialog.setTitle(QStringLiteral("Importing"));
        dialog.setLabelText(QStringLiteral("Adding 12 of 40 clips…"));
        dialog.setRange(0, 40);
        dialog.setValue(12);
        tiles.append({QStringLiteral("Busy"), shownCapture(&dialog)});
    }
    {
        // The card has no parent and may be deleted as a result of its own close; the QPointer
        // then turns null instead of dangling. The capture therefore comes before the close.
        QPointer<ui::PopupActionCard> card = new ui::PopupActionCard(
            dark, {QStringLiteral("Open Export"), QStringLiteral("Show in Folder")}, nullptr);
        card->popupAt(QPoint(200, 200));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(card.data()));
        tiles.append({QStringLiteral("Popup card"), captureWidget(card)});
        card->close();
    }
    {
        ui::ShowStyledTooltip(nullptr, QPoint(300, 300), QStringLiteral("Loop the clip (L)"), dark);
        // The popup is not handed back, so it is looked up among the top-level windows by object
        // name. Each match adds a tile, so a missing or second popup shows up in the tile count
        // the test asserts.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("styledTooltipPopup"))
                tiles.append({QStringLiteral("Tooltip"), captureWidget(widget)});
        ui::HideStyledTooltip();
    }
    return tiles;
}

// A combo box with its popup open under it, as one picture.
GalleryTile comboTile() {
    QWidget window;
    window.setObjectName(QStringLiteral("themedEmptyWindow"));
    window.setAttribute(Qt::WA_StyledBackground);
    window.setGeometry(100, 100, 240, 48);
    auto* combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("ProRes 422 HQ"), QStringLiteral("ProRes 4444"),
                     QStringLiteral("H.264"), QStringLiteral("H.265"),
                     QStringLiteral("CinemaDNG")});
    // The separator takes an index of its own and moves H.264 from 2 to 3, so the current index
    // set next selects H.264.
    combo->insertSeparator(2);
    combo->setCurrentIndex(3);
    combo->setGeometry(10, 10, 220, 28);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    combo->showPopup();
    // The open list is a top-level window of its own, so grabbing the combo box would not include
    // it. Both are grabbed and joined below.
    QWidget* popup = combo->view()->window();
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 2000));
    // Being visible does not mean being laid out and painted; this runs the event loop a little
    // longer before the grab.
    QTest::qWait(20);

    const QImage comboImage = captureWidget(combo);
    const QImage popupImage = captureWidget(popup);
    // Offset of the popup from the combo's top left corner, both in screen coordinates. With an
    // offset of (0, 28), a combo 28 high and a popup 130 high, the joined picture is max(28, 28 +
    // 130) = 158 high. The sizing counts on an offset of zero or more.
    const QPoint popupAt = popup->pos() - combo->mapToGlobal(QPoint(0, 0));
    QImage both(qMax(comboImage.width(), popupAt.x() + popupImage.width()),
                qMax(comboImage.height(), popupAt.y() + popupImage.height()),
                QImage::Format_ARGB32_Premultiplied);
    both.fill(Qt::transparent);
    QPainter painter(&both);
    painter.drawImage(QPoint(0, 0), comboImage);
    painter.drawImage(popupAt, popupImage);
    // Painting ends before the picture is copied into the returned tile.
    painter.end();
    combo->hidePopup();
    return {QStringLiteral("Combo popup"), both};
}

// The bars are never shown: polishing and grabbing render them off screen, and the explicit resize
// gives the size no layout would. The second bar gets no range, selection or playhead and so shows
// its starting state.
QList<GalleryTile> timeBarTiles(bool dark) {
    QList<GalleryTile> tiles;
    for (const bool active : {true, false}) {
        ui::TimeRangeBar bar;
        bar.setDarkTheme(dark);
        bar.setFps(24.0);
        if (active) {
            bar.setRange(0, 2400);
            bar.setSelection(240, 1800);
            bar.setPlayhead(900);
        }
        bar.resize(460, 44);
        tiles.append({active ? QStringLiteral("Time bar") : QStringLiteral("Time bar, no clip"),
                      captureWidget(&bar)});
    }
    return tiles;
}

class PrimitivesGallery : public ::testing::TestWithParam<bool> {};

// Runs once per appearance. Palette and stylesheet are set on the application before any widget is
// built, so each tile is polished with the theme under test.
TEST_P(PrimitivesGallery, SavesTheSheet) {
    const bool dark = GetParam();
    quorvex::test::CleanTheme clean;
    // The palette belongs to the whole application and would carry over into later tests; this
    // copy is put back at the end.
    const QPalette original = QApplication::palette();
    QApplication::setPalette(theme::applicationPalette(original, dark));
    qApp->setStyleSheet(theme::composeThemeStyleSheet(dark, QString()));

    const QList<GalleryTile> tiles =
        dialogTiles(dark) + timeBarTiles(dark) + QList<GalleryTile>{comboTile()};
    // Six dialog and popup tiles, two time bars and the combo box, which fill the default three
    // columns in three full rows.
    ASSERT_EQ(tiles.size(), 9);
    for (const GalleryTile& tile : tiles)
        EXPECT_FALSE(tile.image.isNull()) << tile.caption.toStdString();
    const QImage sheet = quorvex::test::composeGallery(tiles, dark);
    const QString dir = QStringLiteral(QUORVEX_UI_ARTIFACT_DIR);
    // Saving an image does not create folders. This makes the missing parents too and succeeds if
    // the folder is already there.
    QDir().mkpath(dir);
    EXPECT_TRUE(sheet.save(
        QDir(dir).filePath(QStringLiteral("primitives_%1.png").arg(dark ? "dark" : "light"))));

    qApp->setStyleSheet(QString());
    QApplication::setPalette(original);
    // Ordinary event processing can leave `deleteLater` requests pending. Sending them here
    // destroys such widgets within this test, not during the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The lambda names the instances, so a failure reads "light" or "dark" instead of an index.
INSTANTIATE_TEST_SUITE_P(Appearances, PrimitivesGallery, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
