// The presets drawer as a window: geometry beside its parent, sliding in and out, closing on
// outside presses, following the parent, confirmations confined to the drawer, and the drawer
// from the keyboard.
#include "app/ui/dialogs/preset_panel_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/widgets/preset_card.h"
#include "app/ui/widgets/preset_drawer_shadow.h"
#include "tests/app/ui/modal_test_support.h"
#include "tests/app/ui/preset_test_support.h"

using quorvex::app::ui::ConfirmDialog;
using quorvex::app::ui::PresetCard;
using quorvex::app::ui::PresetDrawerShadow;
using quorvex::app::ui::PresetPanelDialog;
using quorvex::core::PresetRecord;
using namespace quorvex::test;

namespace {

// Finds the animation by type alone, without a name, so it relies on the drawer having a single
// property animation among its children. The result is null if there is none.
QPropertyAnimation* slideOf(PresetPanelDialog& drawer) {
    return drawer.findChild<QPropertyAnimation*>();
}

// Shows the drawer and waits until it has slid in.
void openDrawer(PresetPanelDialog& drawer) {
    showAndWait(&drawer);
    // Being exposed is not enough: the slide is still running then, and geometry or clicks checked
    // at that point would depend on how far it has come.
    EXPECT_TRUE(
        eventually([&] { return slideOf(drawer)->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(drawer.slideOffset(), 0);
}

// Both drawer widths include the shadow strip of 38 px to the left of the sheet, so a sheet of 500
// is entered as 538.
struct GeometryCase {
    const char* name;
    int parentWidth;
    int drawerWidth;
    int laterParentWidth;  // 0: no later resize
    int laterDrawerWidth;
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class DrawerGeometry : public ::testing::TestWithParam<GeometryCase> {};

// The sheet's share of the parent is settled when the drawer is first placed and kept for later
// resizes, where the limits apply again. The host is 640 high throughout, so the drawer must be
// too.
TEST_P(DrawerGeometry, RightAlignedAtFullHeightWithTheFractionOfTheFirstSync) {
    const GeometryCase& c = GetParam();
    StoreFolder folder;
    HostWindow host(QSize(c.parentWidth, 640));
    showAndWait(&host);
    PresetPanelDialog drawer(&host, false, &folder.store);
    openDrawer(drawer);

    // The right edges coincide: for a parent of 1000 and a drawer of 538 the drawer starts 462 px
    // into the parent. Strip and sheet then share the drawer's width without gap or overlap.
    const auto expectBeside = [&](int parentWidth, int drawerWidth) {
        EXPECT_EQ(drawer.geometry(), QRect(host.geometry().x() + parentWidth - drawerWidth,
                                           host.geometry().y(), drawerWidth, 640));
        // The strip can't be wider than the drawer itself. At a width of 300 it still takes 38,
        // which leaves 262 for the sheet.
        const int strip = std::min(38, drawerWidth);
        EXPECT_EQ(named<QWidget>(&drawer, "presetPanelSurface")->geometry(),
                  QRect(strip, 0, drawerWidth - strip, 640));
        EXPECT_EQ(named<PresetDrawerShadow>(&drawer, "presetDrawerShadow")->geometry(),
                  QRect(0, 0, strip, 640));
    };
    expectBeside(c.parentWidth, c.drawerWidth);
    if (c.laterParentWidth != 0) {
        host.resize(c.laterParentWidth, 640);
        // The drawer follows its parent through events, so the new width is waited for before the
        // full geometry is compared.
        EXPECT_TRUE(eventually([&] { return drawer.width() == c.laterDrawerWidth; }));
        expectBeside(c.laterParentWidth, c.laterDrawerWidth);
    }
    // Moving the drawer itself snaps it back beside the parent.
    drawer.move(drawer.pos() - QPoint(40, 0));
    // Both sides use QRect::right(), which is one less than left plus width, so the offset cancels
    // out.
    EXPECT_TRUE(eventually([&] { return drawer.geometry().right() == host.geometry().right(); }));
}

// The sheet takes half the parent, held between 320 and 520. Parent 1000 gives 500 + 38 = 538, and
// at 1400 half would be 700, so 520 + 38 = 558. Parent 1200 is capped at once, which makes the
// kept share 520 / 1200; at 900 that is 390 + 38 = 428. Parent 600 is raised to 320 + 38 = 358,
// and parent 300 is narrower than that, so the drawer covers it whole.
INSTANTIATE_TEST_SUITE_P(
    Widths, DrawerGeometry,
    ::testing::Values(GeometryCase{"half_of_1000_then_capped_at_1400", 1000, 538, 1400, 558},
                      GeometryCase{"capped_at_1200_keeps_its_fraction_at_900", 1200, 558, 900, 428},
                      GeometryCase{"at_least_320_at_600", 600, 358, 0, 0},
                      GeometryCase{"whole_parent_at_300", 300, 300, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PresetDrawer, IsAFramelessToolWindowThatSlidesInFromTheRight) {
    StoreFolder folder;
    HostWindow host;
    showAndWait(&host);
    PresetPanelDialog drawer(&host, true, &folder.store);
    EXPECT_EQ(drawer.objectName(), QStringLiteral("DialogPresetPanel"));
    const Qt::WindowFlags flags = drawer.windowFlags();
    // The window type is compared as a whole under the mask, because Qt's type values share bits
    // and testing one flag could also match another type.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::NoDropShadowWindowHint));
    EXPECT_TRUE(drawer.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(drawer.isModal());

    // Shown directly instead of through openDrawer, since the slide's settings have to be read as
    // it starts.
    drawer.show();
    QPropertyAnimation* slide = slideOf(drawer);
    ASSERT_NE(slide, nullptr);
    EXPECT_EQ(slide->propertyName(), QByteArray("slideOffset"));
    EXPECT_EQ(slide->duration(), 180);
    EXPECT_EQ(slide->easingCurve().type(), QEasingCurve::OutCubic);
    // The offset runs from the drawer's full width, 500 + 38, where the sheet is entirely out to
    // the right, down to 0, its resting place.
    EXPECT_EQ(slide->startValue().toInt(), 538);
    EXPECT_EQ(slide->endValue().toInt(), 0);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&drawer));
    EXPECT_TRUE(eventually([&] { return slide->state() == QAbstractAnimation::Stopped; }));
    // At rest the sheet begins right after the shadow strip.
    EXPECT_EQ(named<QWidget>(&drawer, "presetPanelSurface")->x(), 38);
    EXPECT_FALSE(drawer.grab().isNull());

    // Halfway out, a second close request changes nothing.
    QSignalSpy finished(&drawer, &QDialog::finished);
    drawer.animateOutAndClose();
    EXPECT_EQ(slide->duration(), 160);
    EXPECT_EQ(slide->easingCurve().type(), QEasingCurve::InCubic);
    EXPECT_EQ(slide->startValue().toInt(), 0);
    EXPECT_EQ(slide->endValue().toInt(), 538);
    // Waits until the sheet has really moved, so that the second request arrives in the middle of
    // the slide.
    EXPECT_TRUE(eventually([&] { return drawer.slideOffset() > 0; }));
    drawer.animateOutAndClose();
    // A restarted slide would begin at the current offset, which is above 0 by now; a start still
    // at 0 shows that the first one carries on.
    EXPECT_EQ(slide->startValue().toInt(), 0);
    EXPECT_EQ(waitFinished(finished), 0);
    EXPECT_FALSE(drawer.isVisible());
    // waitFinished has already used up the one expected signal, so anything left here would be a
    // second finish from the repeated request.
    EXPECT_TRUE(finished.isEmpty());
}

// result is both the dialog's result code and the number of load requests expected, which works
// because a close signals one load or none.
struct CloseCase {
    const char* name;
    std::function<void(PresetPanelDialog&)> close;
    int result;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class DrawerCloses : public ::testing::TestWithParam<CloseCase> {};

TEST_P(DrawerCloses, FinishesWithOneOnlyAfterALoad) {
    StoreFolder folder;
    folder.add(presetRecord("a", "Day", 100));
    HostWindow host;
    showAndWait(&host);
    PresetPanelDialog drawer(&host, false, &folder.store);
    QSignalSpy loads(&drawer, &PresetPanelDialog::loadRequested);
    // Both spies are connected before the drawer opens, so no signal of the closing action can be
    // missed.
    QSignalSpy finished(&drawer, &QDialog::finished);
    openDrawer(drawer);
    GetParam().close(drawer);
    EXPECT_EQ(waitFinished(finished), GetParam().result);
    EXPECT_EQ(loads.size(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DrawerCloses,
    ::testing::Values(
        CloseCase{"close_button",
                  [](PresetPanelDialog& d) {
                      QTest::mouseClick(named<QToolButton>(&d, "presetPanelClose"), Qt::LeftButton);
                  },
                  0},
        CloseCase{"escape", [](PresetPanelDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 0},
        CloseCase{"load",
                  [](PresetPanelDialog& d) {
                      // The store holds one preset, so the button's name leads to a single card.
                      QTest::mouseClick(named<QPushButton>(&d, "presetLoadButton"), Qt::LeftButton);
                  },
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

// closes tells which half of the test applies: the drawer finishes with 0, or it stays as it was.
struct PressCase {
    const char* name;
    bool closes;
    // Presses somewhere while the drawer is open; may open a popup or a modal first.
    std::function<void(HostWindow&, PresetPanelDialog&)> press;
};

void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class DrawerOutsidePress : public ::testing::TestWithParam<PressCase> {};

TEST_P(DrawerOutsidePress, ClosesAndSwallowsPressesOutsideTheSheetUnlessAPopupOrModalIsOpen) {
    StoreFolder folder;
    HostWindow host;
    // Gives the host something that can open a popup, for the case that needs one. The host owns
    // it, and it sits in the top left corner, clear of the points pressed.
    auto* combo = new QComboBox(&host);
    combo->addItems({QStringLiteral("One"), QStringLiteral("Two")});
    combo->setGeometry(20, 20, 120, 28);
    showAndWait(&host);
    PresetPanelDialog drawer(&host, false, &folder.store);
    QSignalSpy finished(&drawer, &QDialog::finished);
    openDrawer(drawer);

    GetParam().press(host, drawer);
    if (GetParam().closes) {
        EXPECT_EQ(waitFinished(finished), 0);
        // Closing must consume the press; otherwise the same click would also act on whatever lies
        // under it in the window.
        EXPECT_EQ(host.presses, 0) << "the closing press reached the window";
    } else {
        // Lets a close that was merely queued take effect before the test concludes that nothing
        // happened.
        QApplication::processEvents();
        EXPECT_TRUE(drawer.isVisible());
        // A drawer that is sliding out is still visible, so visibility alone would miss it. The
        // slide ends at 0 on the way in and at the drawer's width on the way out.
        EXPECT_NE(slideOf(drawer)->endValue().toInt(), drawer.width()) << "slide-out started";
        EXPECT_TRUE(finished.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, DrawerOutsidePress,
    ::testing::Values(PressCase{"on_the_window", true,
                                [](HostWindow& host, PresetPanelDialog&) {
                                    QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(200, 300));
                                }},
                      PressCase{"on_the_shadow_strip", true,
                                [](HostWindow&, PresetPanelDialog& drawer) {
                                    // x = 10 is inside the drawer's window but on its 38 px strip,
                                    // which counts as outside the sheet.
                                    QTest::mouseClick(&drawer, Qt::LeftButton, {}, QPoint(10, 300));
                                }},
                      PressCase{"inside_the_sheet", false,
                                [](HostWindow&, PresetPanelDialog& drawer) {
                                    // x = 300 is well past the strip, so this press belongs to the
                                    // sheet.
                                    QTest::mouseClick(&drawer, Qt::LeftButton, {},
                                                      QPoint(300, 400));
                                }},
                      PressCase{"while_a_popup_is_open", false,
                                [](HostWindow& host, PresetPanelDialog&) {
                                    auto* combo = host.findChild<QComboBox*>();
                                    combo->showPopup();
                                    EXPECT_TRUE(eventually([&] {
                                        return QApplication::activePopupWidget() != nullptr;
                                    }));
                                    // Sent to the popup with a point beyond its edge, as an open
                                    // popup receives presses made elsewhere. That press may close
                                    // the popup and nothing more.
                                    QTest::mouseClick(QApplication::activePopupWidget(),
                                                      Qt::LeftButton, {}, QPoint(-200, 300));
                                    EXPECT_TRUE(eventually([&] {
                                        return QApplication::activePopupWidget() == nullptr;
                                    }));
                                }},
                      PressCase{"while_a_modal_is_open", false,
                                [](HostWindow& host, PresetPanelDialog&) {
                                    ConfirmDialog modal(&host, false);
                                    modal.setMessage(QStringLiteral("Busy"), false);
                                    // The press happens while the modal is running, and the reject
                                    // afterwards ends it so that the case can return.
                                    execThen(modal, [&host](QDialog& d) {
                                        QTest::mouseClick(&host, Qt::LeftButton, {},
                                                          QPoint(200, 300));
                                        d.reject();
                                    });
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PresetDrawer, HidesWithItsParentAndSlidesInAgainWhenTheParentReturns) {
    StoreFolder folder;
    HostWindow host;
    showAndWait(&host);
    PresetPanelDialog drawer(&host, false, &folder.store);
    openDrawer(drawer);

    // Visibility is checked right after the call with no wait: the drawer must follow its parent
    // as part of the hide or show itself.
    host.hide();
    EXPECT_FALSE(drawer.isVisible());
    host.show();
    EXPECT_TRUE(drawer.isVisible());
    EXPECT_EQ(slideOf(drawer)->state(), QAbstractAnimation::Running);
    // Coming back is a complete slide-in from the full width, not a continuation of the earlier
    // one.
    EXPECT_EQ(slideOf(drawer)->startValue().toInt(), drawer.width());
    EXPECT_TRUE(
        eventually([&] { return slideOf(drawer)->state() == QAbstractAnimation::Stopped; }));

    // Minimizing doesn't go through hide(), so it is a separate way for the parent to disappear
    // and needs its own check.
    host.setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(drawer.isVisible());
    host.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(drawer.isVisible());
}

TEST(PresetDrawer, WithoutAParentIsAPlainWindowThatStillFinishesAfterTheSlideOut) {
    StoreFolder folder;
    PresetPanelDialog drawer(nullptr, false, &folder.store);
    EXPECT_NE(drawer.layout(), nullptr);
    EXPECT_EQ(drawer.findChild<PresetDrawerShadow*>(), nullptr);
    showAndWait(&drawer);
    // Without a parent there is no edge to slide in from: the animation already stands still once
    // the window is shown, and the sheet fills it with no strip.
    EXPECT_EQ(slideOf(drawer)->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(named<QWidget>(&drawer, "presetPanelSurface")->geometry(), drawer.rect());

    QSignalSpy finished(&drawer, &QDialog::finished);
    QTest::keyClick(&drawer, Qt::Key_Escape);
    // Closing does use the slide even so, and the result has to arrive after it.
    EXPECT_EQ(slideOf(drawer)->duration(), 160);
    EXPECT_EQ(waitFinished(finished), 0);
}

TEST(PresetDrawer, ShadowFadesAwayFromTheSheet) {
    StoreFolder folder;
    HostWindow host;
    showAndWait(&host);
    PresetPanelDialog drawer(&host, false, &folder.store);
    openDrawer(drawer);
    const QImage image = drawer.grab().toImage();
    const int y = image.height() / 2;
    // Column 37 is the last of the strip, next to the sheet at 38, hence distance 1. Its alpha is
    // about 0.1202 * 255 = 30.7, and the tolerance of 1.5 leaves room for rounding to whole
    // levels.
    EXPECT_NEAR(qAlpha(image.pixel(37, y)), 255 * PresetDrawerShadow::columnAlpha(1), 1.5);
    EXPECT_NEAR(PresetDrawerShadow::columnAlpha(1), 0.1202, 0.0005);
    // The far edge has to be almost transparent, or the shadow would end in a visible line over
    // the parent window.
    EXPECT_LT(qAlpha(image.pixel(0, y)), 3);
    EXPECT_GT(qAlpha(image.pixel(37, y)), qAlpha(image.pixel(20, y)));
}

TEST(PresetDrawer, DeleteQuestionIsConfinedToTheSheetAndEndsCancelledWhenTheWindowHides) {
    StoreFolder folder;
    folder.add(presetRecord("a", "Day", 100));
    HostWindow host;
    showAndWait(&host);
    PresetPanelDialog drawer(&host, false, &folder.store);
    openDrawer(drawer);
    auto* surface = named<QWidget>(&drawer, "presetPanelSurface");

    bool checked = false;
    // Queued before the click, because the click does not return until the question has ended; the
    // timer fires inside the question's own event loop.
    QTimer::singleShot(0, &drawer, [&] {
        EXPECT_TRUE(eventually([&] { return QApplication::activeModalWidget() != nullptr; }));
        auto* dialog = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget());
        // Inside this lambda a failed ASSERT leaves the lambda, not the test, which is why checked
        // is set near the end and tested after the click.
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->property("drawerModal").toBool());
        EXPECT_EQ(dialog->property("presetDeleteRole").toString(), QStringLiteral("confirmation"));
        auto* backdrop = named<QWidget>(surface, "presetModalBackdrop");
        EXPECT_TRUE(backdrop->isVisible());
        EXPECT_EQ(backdrop->geometry(), surface->rect());
        // The dialog's card sits centred over the sheet, 16 px or more inside each side.
        auto* content = named<QWidget>(dialog, "contentWidget");
        const QRect card(content->mapToGlobal(QPoint(0, 0)), content->size());
        const QRect sheet(surface->mapToGlobal(QPoint(0, 0)), surface->size());
        // 16 px on both sides makes 32, so over a sheet of 500 the card may be 468 wide at most.
        EXPECT_LE(card.width(), sheet.width() - 32);
        // Centres of even and odd sizes can differ by one pixel through integer division.
        EXPECT_NEAR(card.center().x(), sheet.center().x(), 1);
        EXPECT_NEAR(card.center().y(), sheet.center().y(), 1);
        checked = true;
        // Hiding the window is what ends the question here, as no button is clicked. It must count
        // as a cancel, so the record is still there below.
        host.hide();
    });
    QTest::mouseClick(named<QToolButton>(&drawer, "presetDeleteButton"), Qt::LeftButton);
    EXPECT_TRUE(checked);
    EXPECT_EQ(folder.store.records().size(), 1u);
    // The backdrop must not outlive the question, or it would go on covering the sheet.
    EXPECT_EQ(surface->findChild<QWidget*>(QStringLiteral("presetModalBackdrop")), nullptr);
}

// Keys go where a user's go: to the widget with the keyboard focus.
QWidget* focused() { return QApplication::focusWidget(); }
void press(Qt::Key key) {
    // A failed ASSERT returns from this helper alone; the calling test carries on with the failure
    // recorded.
    ASSERT_NE(focused(), nullptr);
    QTest::keyClick(focused(), key);
}
// Presses Tab until the focus is on a widget named name; false when it is not reached.
bool tabTo(const char* name) {
    // Focus is tested before Tab is pressed, so a widget that already has it is accepted at once.
    // The bound of 30 ends the search when Tab goes round without meeting the name.
    for (int presses = 0; presses < 30; ++presses) {
        if (focused() != nullptr && focused()->objectName() == QLatin1String(name)) return true;
        if (focused() == nullptr) return false;
        QTest::keyClick(focused(), Qt::Key_Tab);
    }
    return false;
}

// Over a store holding "Day" (id a) and "Night" (id b, the newer), the drawer open beside its
// window, which had the keyboard.
class DrawerKeyboard : public ::testing::Test {
protected:
    // The host is made the active window first, so that a test can tell whether the drawer takes
    // the keyboard over from it. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        folder.add(presetRecord("a", "Day", 100, sampleSettings()));
        folder.add(presetRecord("b", "Night", 200));
        showAndWait(&host);
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        drawerWindow = std::make_unique<PresetPanelDialog>(&host, false, &folder.store);
        openDrawer(drawer());
    }
    PresetPanelDialog& drawer() { return *drawerWindow; }
    // 0 is the list page, 1 the detail page.
    int page() { return named<QStackedWidget>(&drawer(), "presetStack")->currentIndex(); }

    // The order matters: members are destroyed in reverse, so the drawer goes before the host and
    // the store it uses. Were the host destroyed first, it would delete the drawer as its child
    // and the unique_ptr would delete it again.
    StoreFolder folder;
    HostWindow host;
    std::unique_ptr<PresetPanelDialog> drawerWindow;
};

TEST_F(DrawerKeyboard, ShownItHasTheKeyboardAndTabGoesRoundItsCardsAndButtonsWithARing) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&drawer()))
        << "the window it opened over keeps the keyboard";
    ASSERT_NE(focused(), nullptr);
    ASSERT_EQ(focused()->objectName(), QStringLiteral("presetPanelClose"));
    QWidget* const start = focused();
    QStringList stops;
    // The check comes at the end because the loop starts on the very widget that stops it. Two
    // cards with three stops each plus the close button make 7, so the limit of 20 only catches a
    // Tab order that does not come back.
    do {
        press(Qt::Key_Tab);
        ASSERT_EQ(focused()->window(), &drawer()) << "Tab leaves the drawer";
        stops << focused()->objectName();
        // The whole ring stands around the focused control, over the sheet, past each of its
        // edges; no scroll area cuts it.
        auto* ring = named<QWidget>(&drawer(), "focusRing");
        // The control sits in nested parents, so its position is converted to the drawer's
        // coordinates before it is compared with the ring's.
        const QRect control(focused()->mapTo(&drawer(), QPoint(0, 0)), focused()->size());
        EXPECT_TRUE(ring->isVisible()) << stops.last().toStdString();
        EXPECT_TRUE(ring->x() < control.x() && ring->y() < control.y() &&
                    ring->geometry().right() > control.right() &&
                    ring->geometry().bottom() > control.bottom())
            << stops.last().toStdString() << ": ring " << ring->x() << "," << ring->y() << " "
            << ring->width() << "x" << ring->height() << " around " << control.x() << ","
            << control.y() << " " << control.width() << "x" << control.height();
    } while (focused() != start && stops.size() < 20);
    // Compared as one string so that a failure shows the whole Tab order at once.
    EXPECT_EQ(stops.join(QLatin1Char(' ')).toStdString(),
              "presetCard presetLoadButton presetDeleteButton presetCard presetLoadButton "
              "presetDeleteButton presetPanelClose");
}

// Return opens the focused card as a press does, and presses the focused header button rather
// than the page's SAVE CHANGES: back with an unsaved edit asks first, and the question keeps its
// own Escape, which leaves the page and the store as they were.
TEST_F(DrawerKeyboard, ReturnOpensTheFocusedCardAndPressesTheFocusedButton) {
    ASSERT_TRUE(tabTo("presetCard"));
    // Which card Tab reaches first is not assumed: its id is noted before Return, and the name
    // expected on the page follows from it.
    const QString id = qobject_cast<PresetCard*>(focused())->presetId;
    press(Qt::Key_Return);
    ASSERT_EQ(page(), 1);
    EXPECT_EQ(named<QLineEdit>(&drawer(), "presetNameEdit")->text(),
              id == QLatin1String("b") ? QStringLiteral("Night") : QStringLiteral("Day"));

    auto* exposure = named<QDoubleSpinBox>(&drawer(), "presetExposure");
    exposure->setFocus(Qt::TabFocusReason);
    // Selecting everything makes the typed digits replace the old value rather than join it.
    exposure->selectAll();
    QTest::keyClicks(exposure, QStringLiteral("2.5"));
    ASSERT_TRUE(tabTo("presetBackButton"));
    int questions = 0;
    // Arranged before Return is pressed on the back button, as the unsaved exposure makes that
    // press open a question.
    answerNextConfirm([&](ConfirmDialog& dialog) {
        ++questions;
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    press(Qt::Key_Return);
    EXPECT_TRUE(eventually([&] { return questions == 1; })) << "Return did not press back";
    EXPECT_EQ(page(), 1);
    EXPECT_TRUE(drawer().isVisible());
    EXPECT_EQ(folder.reloaded(), folder.store.records());
    // 2.5 is exact in binary floating point, so comparing for inequality is reliable here.
    for (const PresetRecord& record : folder.reloaded())
        EXPECT_NE(record.settings.exposureCompensation, 2.5f) << "Return saved the edit";
}

// Deleted from the keyboard, the preset goes with the focused button's card; back from the
// question, the drawer's focus is on a control it shows, with the ring, and Tab goes on from it.
TEST_F(DrawerKeyboard, DeletedFromTheKeyboardTheFocusStaysInTheDrawer) {
    // Tab stops at the first delete button it meets; the test doesn't depend on which preset that
    // is, just on one being left.
    ASSERT_TRUE(tabTo("presetDeleteButton"));
    bool asked = false;
    answerNextConfirm([&](ConfirmDialog& dialog) {
        asked = true;
        clickButton(&dialog, "pushButton_confirm");
    });
    press(Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return asked; })) << "Return did not press delete";
    ASSERT_TRUE(eventually([&] { return folder.reloaded().size() == 1; }));
    // The main window hands the keyboard back to the drawer once the question has gone; the
    // plain host window does not, so the test does.
    drawer().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&drawer()));
    ASSERT_NE(focused(), nullptr);
    // Deleting destroys the card that held the focus, so the focus must have been passed to
    // another visible control in the drawer, or the keys would have nowhere to go.
    EXPECT_EQ(focused()->window(), &drawer());
    EXPECT_TRUE(focused()->isVisible()) << focused()->objectName().toStdString();
    EXPECT_TRUE(named<QWidget>(&drawer(), "focusRing")->isVisible());
    // The remaining card shows once the rebuilt list is laid out.
    ASSERT_TRUE(
        eventually([&] { return named<PresetCard>(&drawer(), "presetCard")->isVisible(); }));
    // Remembered so that Tab can be shown to move the focus on from here, not merely to leave it
    // in the drawer.
    QWidget* before = focused();
    press(Qt::Key_Tab);
    EXPECT_NE(focused(), before);
    EXPECT_EQ(focused()->window(), &drawer());
}

}  // namespace
