/*
 * Exercises the styling, sizing and painting helpers behind combo box popups on real QComboBox
 * objects, reading results back as geometry, dynamic properties and pixels. Placement cases put a
 * box in a shown ComboWindow, open the popup and compare it with the box's global position;
 * painting cases call ComboPopupDelegate::paint on a transparent image. installComboPopupStyle()
 * attaches one ComboPopupInstaller to qApp, so its effect reaches beyond the test that called it,
 * and tests that need it call it before building a box.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QTest>
#include <memory>

#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/theme/combo_popup_installer.h"
#include "app/ui/widgets/combo_display_text_fit.h"
#include "app/ui/widgets/combo_popup_delegate.h"
#include "app/ui/widgets/combo_popup_view_style.h"
#include "app/ui/widgets/combo_popup_width.h"

using namespace quorvex::app::ui;

namespace {

// A shown window holding one combo box with the given entries, its top at windowY.
struct ComboWindow {
    // The box's bottom edge lies 16 + 28 = 44 px below the window's top. With 0 entries the box
    // stays empty for the test to fill. A constructor can't use ASSERT_*, so a window that isn't
    // exposed in time is recorded as a failure and the test goes on.
    explicit ComboWindow(int entries, int windowY = 100) {
        window.setGeometry(100, windowY, 400, 60);
        combo = new QComboBox(&window);
        for (int i = 0; i < entries; ++i) combo->addItem(QStringLiteral("Item %1").arg(i));
        combo->setGeometry(20, 16, 200, 28);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Opens the popup and lets the placement queued after its show run.
    QWidget* openPopup() {
        combo->showPopup();
        // The view sits inside a top-level container that Qt makes for the popup, so its window()
        // is the popup itself and not the window holding the box.
        QWidget* popup = combo->view()->window();
        EXPECT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 2000));
        QTest::qWait(20);
        return popup;
    }
    // Runs before the members are destroyed, so combo is still alive here; closing the popup keeps
    // it from staying open over the next case of a loop.
    ~ComboWindow() { combo->hidePopup(); }

    QWidget window;
    QComboBox* combo = nullptr;
};

// Adds up the heights the view reports for its first rows. rows must not exceed the number of
// entries, since a row that isn't in the model has no height to give.
int rowHeights(const QAbstractItemView& view, int rows) {
    int sum = 0;
    for (int row = 0; row < rows; ++row) sum += view.sizeHintForRow(row);
    return sum;
}

TEST(ComboPopup, InstalledFilterGivesPopupsTheUnifiedLook) {
    installComboPopupStyle();
    installComboPopupStyle();
    EXPECT_EQ(qApp->findChildren<ComboPopupInstaller*>().size(), 1);

    ComboWindow w(14);
    QAbstractItemView* view = w.combo->view();
    QWidget* popup = view->window();
    // Read before the popup is opened for the first time, so the styling has to be in place
    // without a showPopup() call.
    EXPECT_EQ(view->objectName(), QStringLiteral("comboPopupView"));
    EXPECT_EQ(view->viewport()->objectName(), QStringLiteral("comboPopupViewport"));
    EXPECT_TRUE(popup->property("unifiedComboPopup").toBool());
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(popup->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(view->property("quorvexComboPopupDelegateInstalled").toBool());
    EXPECT_NE(qobject_cast<ComboPopupDelegate*>(view->itemDelegate()), nullptr);
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Styling again installs nothing twice.
    applyComboPopupViewStyle(w.combo, true);
    EXPECT_EQ(popup->findChildren<ComboPopupDelegate*>().size(), 1u);
    EXPECT_TRUE(view->property("darkTheme").toBool());

    // Right under the combo box, inset by the border, its corners cut round.
    w.openPopup();
    EXPECT_EQ(popup->y(), w.combo->mapToGlobal(QPoint(0, w.combo->height())).y());
    // A 1 px border on each side: a 200 px wide popup holds a view 198 px wide that starts at x =
    // 1.
    EXPECT_EQ(view->geometry(), QRect(1, 1, popup->width() - 2, popup->height() - 2));
    const QImage shot = popup->grab().toImage();
    // The corner pixel lies outside the rounding and must be fully transparent, while the middle
    // of the top edge is opaque.
    EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(shot.pixel(shot.width() / 2, 0)), 255);
}

TEST(ComboPopup, RowsScreenRoomAndScrollBarDecideTheGeometry) {
    installComboPopupStyle();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        int entries;
        int maxVisible;
        bool nearBottom;  // the window at the screen's bottom edge
        int current;
        int rowsShown;
        bool fits;
    };
    // rowsShown is the smallest of entries, maxVisible and ten: 14 entries with a maximum of 30
    // show 10, 14 with 5 show 5, 3 with 10 show 3. fits is true where rowsShown equals entries.
    const Case cases[] = {
        {14, 10, false, 12, 10, false},  // ten rows, the current one scrolled into view
        {14, 30, false, 0, 10, false},   // never more than ten
        {14, 5, true, 9, 5, false},      // fewer when the combo asks; more room above
        {3, 10, false, 1, 3, true},     {3, 10, true, 1, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, max " << c.maxVisible
                                        << (c.nearBottom ? ", near the bottom" : ""));
        // Near the bottom the box ends at screen.bottom() - 60 + 44, leaving about 16 px below it,
        // too little for even the three-row popup, which therefore has to open upwards.
        ComboWindow w(c.entries, c.nearBottom ? screen.bottom() - 60 : screen.top() + 100);
        w.combo->setMaxVisibleItems(c.maxVisible);
        w.combo->setCurrentIndex(c.current);
        QWidget* popup = w.openPopup();
        QAbstractItemView* view = w.combo->view();

        const int expectedHeight = rowHeights(*view, c.rowsShown) + 2;
        EXPECT_EQ(popup->height(), expectedHeight);
        const QPoint comboTop = w.combo->mapToGlobal(QPoint(0, 0));
        // Opened upwards, the popup's lower edge meets the top of the box; opened downwards, its
        // upper edge meets the bottom of the box.
        const int expectedY =
            c.nearBottom ? comboTop.y() - expectedHeight : comboTop.y() + w.combo->height();
        EXPECT_EQ(popup->y(), expectedY);
        EXPECT_EQ(popup->x(), comboTop.x());
        EXPECT_EQ(view->property("comboPopupFits").toBool(), c.fits);
        // The content height covers the entries scrolled out of sight too and leaves out the
        // border: with 14 entries and 10 rows shown it is the sum of 14 rows.
        EXPECT_EQ(view->property("comboPopupContentHeight").toInt(), rowHeights(*view, c.entries));
        EXPECT_EQ(view->verticalScrollBarPolicy(),
                  c.fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
        if (!c.fits) {
            // Rows 12 and 9 lie past the first ten and the first five rows, so they are inside the
            // viewport only if the view has scrolled.
            const QRect currentRow = view->visualRect(view->model()->index(c.current, 0));
            EXPECT_TRUE(view->viewport()->rect().contains(currentRow)) << currentRow.y();
        }
    }

    // Qt opens no popup for an empty combo box; sized anyway, it is 3 px high and fits.
    ComboWindow empty(0);
    // Called directly, as no show will trigger it. With no rows, the two border pixels leave 1 px
    // of content in the 3 px.
    configureComboPopupGeometry(empty.combo);
    EXPECT_EQ(empty.combo->view()->window()->height(), 3);
    EXPECT_TRUE(empty.combo->view()->property("comboPopupFits").toBool());
}

TEST(ComboPopup, PopupWiderThanTheScreenStartsAtItsLeftEdge) {
    installComboPopupStyle();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ComboWindow w(3);
    updateComboPopupWidth(w.combo, true, false, false);
    QWidget* popup = w.combo->view()->window();
    // Set after updateComboPopupWidth() so that this width replaces the one it fixed. Pushed left
    // until its right edge fitted, such a popup would start 200 px before the screen's left edge.
    popup->setFixedWidth(screen.width() + 200);
    w.openPopup();
    EXPECT_EQ(popup->x(), screen.left());
}

// Rows painted by the delegate: which background each gets.
TEST(ComboPopup, DelegateMarksOnlyTheRealCurrentEntry) {
    QComboBox combo;
    combo.addItems({QStringLiteral("24 FPS"), QStringLiteral("25 FPS"), QStringLiteral("30 FPS")});
    combo.insertSeparator(3);
    combo.addItem(QStringLiteral("Custom..."), QStringLiteral("__add_custom__"));
    qobject_cast<QStandardItemModel*>(combo.model())->item(2)->setEnabled(false);
    QAbstractItemView* view = combo.view();
    // Must agree with the light palette fetched below, whose colours the painted pixels are
    // compared with.
    view->setProperty("darkTheme", false);
    ComboPopupDelegate delegate(view, &combo);
    const auto palette = quorvex::app::ui::theme::activeBrandThemePalette(false);

    enum class Fill { None, Current, Hover };
    struct Case {
        int row;
        int current;
        QStyle::State extra;
        Fill fill;
    };
    const Case cases[] = {
        {0, 0, {}, Fill::Current},
        {1, 0, QStyle::State_MouseOver, Fill::Hover},
        {1, 0, QStyle::State_Selected, Fill::Hover},
        {1, 0, {}, Fill::None},
        {2, 2, QStyle::State_MouseOver, Fill::None},  // disabled entries are never marked
        {4, 4, {}, Fill::None},                       // adding a custom value is no choice
        {4, 4, QStyle::State_Selected, Fill::Hover},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " current " << c.current);
        // setCurrentIndex() also accepts a disabled entry, so row 2 can be current and still has
        // to stay unmarked.
        combo.setCurrentIndex(c.current);
        const QModelIndex index = combo.model()->index(c.row, 0);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 160, 24);
        option.state = c.extra;  // as the view sets it: enabled by the entry's flags
        if (index.flags().testFlag(Qt::ItemIsEnabled)) option.state |= QStyle::State_Enabled;
        option.palette = combo.palette();
        QImage image(160, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            delegate.paint(&painter, option, index);
        }
        // A point 1 px from the left at mid-height, left of where the text starts: on the
        // transparent image, alpha 0 there means that no background was painted.
        const QColor background = image.pixelColor(1, 12);
        switch (c.fill) {
            case Fill::None:
                EXPECT_EQ(background.alpha(), 0);
                break;
            case Fill::Current:
                EXPECT_EQ(background, palette.PRIMARY_SOFT);
                break;
            case Fill::Hover:
                EXPECT_EQ(background, palette.NEUTRAL_HOVER);
                break;
        }
    }

    // Separators are 4-px lines, inset 8 px; the custom entry has a line along its top.
    const QModelIndex separator = combo.model()->index(3, 0);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 160, 4);
    option.state = QStyle::State_Enabled;
    EXPECT_EQ(delegate.sizeHint(option, separator).height(), 4);
    QImage line(160, 4, QImage::Format_ARGB32_Premultiplied);
    line.fill(Qt::transparent);
    {
        QPainter painter(&line);
        delegate.paint(&painter, option, separator);
    }
    // Halfway across, the line covers y = 1 and is gone at y = 3; x = 4 lies within the 8 px inset
    // and stays blank.
    EXPECT_GT(line.pixelColor(80, 1).alpha(), 0);
    EXPECT_EQ(line.pixelColor(4, 1).alpha(), 0);
    EXPECT_EQ(line.pixelColor(80, 3).alpha(), 0);
}

TEST(ComboPopup, FullLabelsReplaceTheShortTextsInThePopupOnly) {
    QComboBox combo;
    combo.addItem(QStringLiteral("HQ"));
    combo.setItemData(0, QStringLiteral("ProRes 422 HQ, 10-bit"), Qt::AccessibleTextRole);
    ComboPopupDelegate delegate(combo.view(), &combo);
    const auto paintRow = [&] {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 240, 24);
        option.state = QStyle::State_Enabled;
        option.palette = combo.palette();
        option.font = combo.font();
        QImage image(240, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        delegate.paint(&painter, option, combo.model()->index(0, 0));
        painter.end();
        // The rightmost painted column measures how far the text reaches. A background across the
        // row would give 239 for both texts and hide the difference.
        int right = 0;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qAlpha(image.pixel(x, y)) > 0 && x > right) right = x;
        return right;
    };
    combo.setCurrentIndex(-1);  // no current-row fill, only the text
    const int shortText = paintRow();
    combo.setProperty("usePopupFullLabels", true);
    EXPECT_GT(paintRow(), shortText + 40);
    combo.setCurrentIndex(0);
    EXPECT_EQ(combo.currentText(), QStringLiteral("HQ"));
}

TEST(ComboPopup, PopupWidthFromTheEntries) {
    struct Case {
        bool clamp;
        bool contentWidthOnly;
    };
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message()
                     << "clamp " << c.clamp << " content " << c.contentWidthOnly);
        ComboWindow w(0);
        // Two very short entries make the content narrower than the 200 px box, so the two width
        // rules give different results.
        w.combo->addItems({QStringLiteral("1x"), QStringLiteral("2x")});
        QObject filter;
        updateComboPopupWidth(w.combo, c.clamp, c.contentWidthOnly, false, &filter);
        // The second call starts from the minimum and maximum the first one set and has to arrive
        // at the same width.
        updateComboPopupWidth(w.combo, c.clamp, c.contentWidthOnly, false, &filter);
        QAbstractItemView* view = w.combo->view();
        QWidget* popup = view->window();

        const int width = view->property("popupFixedWidth").toInt();
        if (c.contentWidthOnly)
            EXPECT_LT(width, w.combo->width());
        else
            EXPECT_EQ(width, w.combo->width());
        for (QWidget* widget : {static_cast<QWidget*>(view), popup}) {
            EXPECT_EQ(widget->minimumWidth(), width);
            EXPECT_EQ(widget->maximumWidth(), c.clamp ? width : QWIDGETSIZE_MAX);
            EXPECT_EQ(widget->property("popupClamp").toBool(), c.clamp);
            EXPECT_TRUE(widget->property("popupWidthFilterInstalled").toBool());
        }
        EXPECT_EQ(view->sizePolicy().horizontalPolicy(),
                  c.clamp ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    }
}

TEST(ComboPopup, DisplayTextShrinksDownToItsLimit) {
    // A QFont holds its size in pixels or in points and reports -1 for the other unit, hence the
    // -1 in the expectations below.
    QFont pixels13;
    pixels13.setPixelSize(13);
    QFont points12;
    points12.setPointSize(12);
    const char* longText = "A very long resolution name that never fits into the combo";
    const QString mediumText = QStringLiteral("H.265 Main 10, 4:2:2");
    // Asks the style for the room left for the text once frame and arrow are taken off, so the
    // test doesn't assume a platform's metrics.
    const auto editFieldWidth = [](QComboBox& combo) {
        QStyleOptionComboBox option;
        option.initFrom(&combo);
        option.currentText = combo.currentText();
        return combo.style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo)
            .width();
    };
    // A width whose edit field holds the medium text at 12 px but not at 13 px.
    int mediumWidth = 0;
    {
        QComboBox probe;
        probe.addItem(mediumText);
        probe.resize(300, 28);
        QFont font12;
        font12.setPixelSize(12);
        // 300 minus the edit field is what frame and arrow take. With a 270 px field and text 140
        // px wide, the box becomes 30 + 140 = 170 px wide, exactly enough at font size 12.
        mediumWidth =
            300 - editFieldWidth(probe) + QFontMetrics(font12).horizontalAdvance(mediumText);
    }

    struct Case {
        const char* name;
        QFont font;
        QString text;
        int width;
        int expectedPixels;
        int expectedPoints;
    };
    // The object name picks the lower limit: the same font and overlong text stop at 11 px for one
    // name and 9 px for the other, or at 9 and 7 points. Text that fits keeps its size.
    const Case cases[] = {
        {"comboBox_export_format_main", pixels13, QStringLiteral("MP4"), 120, 13, -1},
        {"comboBox_export_format_main", pixels13, mediumText, mediumWidth, 12, -1},
        {"comboBox_export_format_main", pixels13, QString::fromLatin1(longText), 120, 11, -1},
        {"comboBox_frame_resolution", pixels13, QString::fromLatin1(longText), 120, 9, -1},
        {"comboBox_export_format_main", points12, QString::fromLatin1(longText), 120, -1, 9},
        {"comboBox_frame_resolution", points12, QString::fromLatin1(longText), 120, -1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.text.toStdString());
        QComboBox combo;
        combo.setObjectName(QString::fromLatin1(c.name));
        combo.setFont(c.font);
        combo.addItem(c.text);
        combo.resize(c.width, 28);
        fitComboDisplayText(&combo);

        EXPECT_EQ(combo.font().pixelSize(), c.expectedPixels);
        EXPECT_EQ(combo.font().pointSize(), c.expectedPoints);
        // The list in the popup keeps the full font, and the property records it, so the original
        // size isn't lost once the box's own font has shrunk.
        EXPECT_EQ(combo.view()->font(), c.font);
        EXPECT_EQ(combo.property("baseDisplayFont").value<QFont>(), c.font);
    }

    QComboBox skipped;
    // With this property set, the call has to leave before it records a base font.
    skipped.setProperty("skipDisplayFit", true);
    skipped.setFont(pixels13);
    skipped.addItem(QString::fromLatin1(longText));
    fitComboDisplayText(&skipped);
    EXPECT_EQ(skipped.font().pixelSize(), 13);
    EXPECT_FALSE(skipped.property("baseDisplayFont").isValid());
}

TEST(ComboPopup, NullComboIsIgnored) {
    applyComboPopupViewStyle(nullptr, true);
    configureComboPopupGeometry(nullptr);
    updateComboPopupWidth(nullptr, true, true, true);
    fitComboDisplayText(nullptr);
    SUCCEED();
}

}  // namespace
