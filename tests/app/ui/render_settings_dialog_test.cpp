// The render-settings dialog's form, clip list, actions and window behaviour.
#include "app/ui/dialogs/render_settings_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStringList>
#include <QTest>
#include <functional>

#include "tests/app/ui/modal_test_support.h"
#include "tests/app/ui/primitives_gallery.h"
#include "tests/app/ui/render_settings_test_support.h"
#include "tests/app/ui/theme_test_support.h"
#include "tests/app/ui/ui_artifact.h"

using quorvex::app::RenderTaskDraft;
using quorvex::app::ui::RenderSettingsAction;
using quorvex::app::ui::RenderSettingsDialog;
using quorvex::test::childNamed;
using quorvex::test::execThen;
using quorvex::test::IsolatedSettings;
using quorvex::test::makeDraft;
using quorvex::test::makeDrafts;

namespace {

// Climbs from the body to the scroll area: QScrollArea puts its widget into a viewport, so the
// area is the grandparent. Returns null when the body is not found or the grandparent is of
// another type.
QScrollArea* bodyScrollArea(const RenderSettingsDialog& dialog) {
    auto* body = childNamed<QWidget>(dialog, "bodyWidget");
    return body != nullptr ? qobject_cast<QScrollArea*>(body->parentWidget()->parentWidget())
                           : nullptr;
}

// What the dialog must show for a given number of drafts.
struct FormCase {
    int drafts;
    const char* clipCount;
    int listRows;  // 0: no clip list
    Qt::ScrollBarPolicy listScrollBar;
};

// Checks one dialog that is built but not shown, so sizes and texts are those the constructor
// leaves.
void expectForm(const FormCase& c) {
    // Comes before the dialog, which keeps its choices in QSettings; values left by another test
    // could change what it shows.
    IsolatedSettings settings;
    RenderSettingsDialog dialog(makeDrafts(c.drafts), true);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("DialogRenderSettings"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Render Settings"));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(dialog.minimumSize(), QSize(640, 480));
    // The test screen is 1920 x 1080, wide enough for the full starting width.
    EXPECT_EQ(dialog.width(), 800);
    // 1064 is the screen's 1080 less 16, the same margin the size limits keep.
    EXPECT_LE(dialog.height(), 1064);

    auto* title = childNamed<QLabel>(dialog, "titleLabel");
    EXPECT_EQ(title->text(), QStringLiteral("Export / Render"));
    EXPECT_EQ(title->font().pixelSize(), 12);
    EXPECT_EQ(childNamed<QLabel>(dialog, "clipCountLabel")->text(),
              QString::fromLatin1(c.clipCount));
    EXPECT_EQ(childNamed<QWidget>(dialog, "headerWidget")->maximumHeight(), 34);

    // Searched with plain findChild, because null is the right answer when there are no drafts.
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("clipsTable"));
    if (c.listRows == 0) {
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(dialog.findChild<QWidget*>(QStringLiteral("renderClipsSection")), nullptr);
        // Without clips there are no formats to offer either.
        EXPECT_EQ(childNamed<QComboBox>(dialog, "formatCombo")->count(), 0);
        return;
    }
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), c.drafts);
    // Equal minimum and maximum fix the height at 36 px a row, up to four rows: five drafts still
    // get 144 px and scroll. The frame around the list is 2 px taller, 146 in that case.
    EXPECT_EQ(list->minimumHeight(), 36 * c.listRows);
    EXPECT_EQ(list->maximumHeight(), 36 * c.listRows);
    EXPECT_EQ(childNamed<QFrame>(dialog, "clipsTableFrame")->maximumHeight(), 36 * c.listRows + 2);
    EXPECT_EQ(list->verticalScrollBarPolicy(), c.listScrollBar);
    EXPECT_EQ(list->currentRow(), 0);
    for (QWidget* row : list->findChildren<QWidget*>(QStringLiteral("clipTableRow"))) {
        EXPECT_EQ(row->maximumHeight(), 36);
        // The row widgets cover the list's items; letting the mouse through keeps clicks going to
        // the list itself.
        EXPECT_TRUE(row->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
}

TEST(RenderSettingsDialog, NamesTitleCountAndClipListRows) {
    // Four and five drafts lie on either side of the limit: the list stops growing and may show
    // its scroll bar.
    const FormCase cases[] = {{0, "0 Clips", 0, Qt::ScrollBarAlwaysOff},
                              {1, "1 Clip", 1, Qt::ScrollBarAlwaysOff},
                              {2, "2 Clips", 2, Qt::ScrollBarAlwaysOff},
                              {4, "4 Clips", 4, Qt::ScrollBarAlwaysOff},
                              {5, "5 Clips", 4, Qt::ScrollBarAsNeeded}};
    for (const FormCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drafts << " drafts");
        expectForm(c);
    }
}

// startingSize() takes the screen as an argument, so small and absent screens can be tried without
// having one.
TEST(RenderSettingsDialog, StartingSizeFollowsDraftCountAndScreen) {
    // The width is 800, or the screen's less 32 with a floor of 760: 832 still gives 800, 800
    // gives 768, and 700 gives 760. The full height is 605 for one draft, 630 for none or two and
    // 690 from three on. A 600-px screen cuts it to 568 and turns scrolling on; a 500-px one would
    // leave 468, so the floor of 560 applies. An empty size stands for no screen and cuts nothing.
    const struct {
        std::size_t drafts;
        QSize available;
        QSize size;
        bool scroll;
    } cases[] = {
        {1, {1920, 1080}, {800, 605}, false}, {2, {1920, 1080}, {800, 630}, false},
        {0, {1920, 1080}, {800, 630}, false}, {3, {1920, 1080}, {800, 690}, false},
        {7, {1920, 1080}, {800, 690}, false}, {1, {832, 1080}, {800, 605}, false},
        {1, {800, 1080}, {768, 605}, false},  {1, {700, 1080}, {760, 605}, false},
        {3, {1920, 600}, {800, 568}, true},   {1, {1920, 600}, {800, 568}, true},
        {2, {1920, 500}, {800, 560}, true},   {3, {}, {800, 690}, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected answer, so a call that leaves it unwritten fails.
        bool scroll = !c.scroll;
        EXPECT_EQ(RenderSettingsDialog::startingSize(c.drafts, c.available, &scroll), c.size)
            << c.drafts << " drafts on " << c.available.width() << "x" << c.available.height();
        EXPECT_EQ(scroll, c.scroll) << c.drafts << " drafts on " << c.available.height();
    }
}

TEST(RenderSettingsDialog, SizeLimitsFollowScreenAndParentWindow) {
    // The maxima are the screen's size less 16 each way, or the parent's when there is one of
    // usable size: 900 x 700 gives 884 x 684. On a 400 x 300 screen they fall below 640 x 480, and
    // the minimum comes down with them so that it does not exceed the maximum.
    const struct {
        QSize available;
        QSize parent;
        QSize minimum;
        int maxWidth;
        int maxHeight;
    } cases[] = {
        {{1920, 1080}, {}, {640, 480}, 1904, 1064},
        {{700, 1080}, {}, {640, 480}, 684, 1064},
        {{800, 1080}, {}, {640, 480}, 784, 1064},
        {{1920, 600}, {}, {640, 480}, 1904, 584},
        {{400, 300}, {}, {384, 284}, 384, 284},
        {{1920, 1080}, {900, 700}, {640, 480}, 884, 684},
        // A parent too small for the minimum size does not narrow the limits.
        {{1920, 1080}, {600, 400}, {640, 480}, 1904, 1064},
        // Without a screen the current width and the content's height are the maxima.
        {{}, {}, {640, 480}, 777, 555},
    };
    for (const auto& c : cases) {
        // 777 and 555 are odd on purpose: they can show up in a result only by being passed
        // through, as in the case without a screen.
        const RenderSettingsDialog::SizeLimits limits =
            RenderSettingsDialog::sizeLimits(c.available, c.parent, 777, 555);
        SCOPED_TRACE(testing::Message()
                     << c.available.width() << "x" << c.available.height() << " parent "
                     << c.parent.width() << "x" << c.parent.height());
        EXPECT_EQ(limits.minimum, c.minimum);
        EXPECT_EQ(limits.maxWidth, c.maxWidth);
        EXPECT_EQ(limits.maxHeight, c.maxHeight);
    }
}

TEST(RenderSettingsDialog, SmallParentWindowCapsTheDialogAndItsBodyScrolls) {
    IsolatedSettings settings;
    QWidget parent;
    // The parent is not shown; its size is enough to set the limits.
    parent.resize(700, 560);
    RenderSettingsDialog dialog(makeDrafts(5), true, &parent);
    // 700 x 560 less 16 each way. Five drafts would like 690 px of height, so the body has to
    // scroll within 544.
    EXPECT_EQ(dialog.width(), 684);
    EXPECT_EQ(dialog.height(), 544);
    EXPECT_EQ(bodyScrollArea(dialog)->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST(RenderSettingsDialog, ClipRowsShowNameAndImportTime) {
    IsolatedSettings settings;
    // The first name holds markup, which must appear as typed. Its import time stays unset, which
    // leads to the text for an unavailable time.
    std::vector<RenderTaskDraft> drafts{makeDraft("<b>A001</b>.qvxc"), makeDraft("B002.qvxc"),
                                        makeDraft("C003.qvxc")};
    // 2024-05-01 10:00:00 in the tests' UTC.
    drafts[1].importedAt = 1714557600;
    // With a source index the row says Copied instead of Imported; drafts 1 and 2 share one time,
    // so nothing else explains the difference.
    drafts[1].sourceImportIndex = 2;
    drafts[2].importedAt = 1714557600;
    RenderSettingsDialog dialog(std::move(drafts), false);
    auto* list = childNamed<QListWidget>(dialog, "clipsTable");
    const QString expected[] = {QStringLiteral("Import time unavailable"),
                                QStringLiteral("Copied 2024-05-01 10:00:00"),
                                QStringLiteral("Imported 2024-05-01 10:00:00")};
    for (int i = 0; i < 3; ++i) {
        QWidget* row = list->itemWidget(list->item(i));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->objectName(), QStringLiteral("clipTableRow"));
        // The first clip is the selected one when the dialog opens.
        EXPECT_EQ(row->property("selectedClip").toBool(), i == 0);
        auto* cell = childNamed<QLabel>(*row, "clipTableCell");
        EXPECT_EQ(cell->text(), expected[i]);
    }
    auto* name = childNamed<QLabel>(*list->itemWidget(list->item(0)), "clipTableFilename");
    EXPECT_EQ(name->text(), QStringLiteral("<b>A001</b>.qvxc"));
    // Qt guesses the format of a label's text by default and would show this name in bold, without
    // its tags.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
}

// A host window for the dialog, so its overlay has somewhere to go.
struct Host {
    // Waits for the window because the overlay is later checked for being visible inside it.
    // Google Test does not allow ASSERT in a constructor, hence EXPECT.
    Host() {
        window.setGeometry(100, 100, 1200, 900);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Searches anew on each call, so it answers null once the overlay is deleted instead of
    // handing out a stale pointer.
    QWidget* overlay() const {
        return window.findChild<QWidget*>(QStringLiteral("DialogRenderSettingsOverlay"));
    }
    QWidget window;
};

// Calls click() rather than sending mouse events, so it needs neither a position nor an active
// window; a disabled button ignores it.
void click(QDialog& dialog, const char* button) {
    childNamed<QPushButton>(dialog, button)->click();
}

// The dialog's Tab stops from the one that has the focus round to it again.
QStringList tabRound(QDialog& dialog) {
    QWidget* start = dialog.focusWidget();
    QStringList names;
    // The limit ends the loop when the focus does not come round. The starting widget is listed
    // last, on its return, and not first.
    for (int presses = 0; presses < 40 && start != nullptr; ++presses) {
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        names << dialog.focusWidget()->objectName();
        if (dialog.focusWidget() == start) break;
    }
    return names;
}

// From the root field Tab up to the button, then Return.
void returnOn(QDialog& dialog, const char* button) {
    auto* target = childNamed<QPushButton>(dialog, button);
    // Keys press only what has the focus in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // A known starting point, so the search does not depend on where the dialog put the focus.
    childNamed<QWidget>(dialog, "outputRootEdit")->setFocus(Qt::TabFocusReason);
    // Tab is sent to whichever widget has the focus at the time; 40 presses are more than a full
    // round of the dialog, so a button that cannot be reached fails the check below.
    for (int presses = 0; presses < 40 && dialog.focusWidget() != target; ++presses)
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(dialog.focusWidget(), target);
    QTest::keyClick(target, Qt::Key_Return);
}

// One way to end the dialog and the action it must leave behind.
struct EndCase {
    const char* name;
    std::function<void(QDialog&)> end;
    // None stands for a rejected dialog; the other actions go with an accepted one.
    RenderSettingsAction action;
};

// Opens the dialog over a host window, ends it as the case says and then checks the result, the
// overlay and what was stored.
void expectEnd(const EndCase& c) {
    IsolatedSettings settings;
    // The output root has to exist, as a missing one brings up an error and keeps the dialog open.
    const quorvex::test::TempDir root;
    Host host;
    RenderSettingsDialog dialog(makeDrafts(2), true, &host.window);
    // The spaces around the path must be gone from the setting and from the drafts.
    childNamed<QLineEdit>(dialog, "outputRootEdit")
        ->setText(QStringLiteral("  %1  ").arg(QString::fromStdString(root.path().string())));
    bool overlayWhileOpen = false;
    bool openAfterEnter = false;
    // The callback runs while the dialog is open, so what holds only then is noted in variables
    // and checked afterwards.
    const int result = execThen(dialog, [&](QDialog& d) {
        overlayWhileOpen = host.overlay() != nullptr && host.overlay()->isVisible();
        // Sent to the dialog itself, where neither key may press a button. The dialog must still
        // be open afterwards, or the case's own ending would prove nothing.
        QTest::keyClick(&d, Qt::Key_Return);
        QTest::keyClick(&d, Qt::Key_Enter);
        openAfterEnter = d.isVisible();
        c.end(d);
    });
    EXPECT_TRUE(overlayWhileOpen);
    EXPECT_TRUE(openAfterEnter);
    EXPECT_EQ(host.overlay(), nullptr);
    EXPECT_EQ(dialog.selectedAction(), c.action);
    const bool accepted = c.action != RenderSettingsAction::None;
    EXPECT_EQ(result, accepted ? QDialog::Accepted : QDialog::Rejected);

    QSettings stored;
    // Settings are written on acceptance and not otherwise, so cancelled cases leave the isolated
    // store without these keys.
    EXPECT_EQ(stored.contains(QStringLiteral("renderSettings/lastFormat")), accepted);
    if (!accepted) {
        EXPECT_FALSE(stored.contains(QStringLiteral("lastExportDir")));
        return;
    }
    const QString trimmed = QString::fromStdString(root.path().string());
    EXPECT_EQ(stored.value(QStringLiteral("lastExportDir")).toString(), trimmed);
    EXPECT_TRUE(stored.value(QStringLiteral("lastExportDirUserSelected")).toBool());
    // The choices are stored as numbers. The test touches no combo box, so these are what the
    // dialog starts with.
    EXPECT_EQ(stored.value(QStringLiteral("renderSettings/lastFormat")).toInt(), 0);
    EXPECT_EQ(stored.value(QStringLiteral("renderSettings/lastContainer")).toInt(), 0);
    EXPECT_EQ(stored.value(QStringLiteral("renderSettings/lastProfile")).toInt(), 0);
    EXPECT_EQ(stored.value(QStringLiteral("renderSettings/lastQuality")).toInt(), 2);
    // The one root goes to each of the drafts, not just to the selected clip.
    for (const RenderTaskDraft& draft : dialog.drafts())
        EXPECT_EQ(draft.outputDir, trimmed.toStdString());
}

TEST(RenderSettingsDialog, AcceptStoresChoicesAndEveryEndDropsTheOverlay) {
    // The endings cover the buttons by click and by keyboard, Escape and closing the window, since
    // the overlay must go away on every one of these paths.
    const EndCase cases[] = {
        {"add to queue", [](QDialog& d) { click(d, "addToQueueButton"); },
         RenderSettingsAction::AddToQueue},
        {"export now", [](QDialog& d) { click(d, "exportNowButton"); },
         RenderSettingsAction::ExportNow},
        {"return on export now", [](QDialog& d) { returnOn(d, "exportNowButton"); },
         RenderSettingsAction::ExportNow},
        {"cancel", [](QDialog& d) { click(d, "cancelButton"); }, RenderSettingsAction::None},
        {"return on cancel", [](QDialog& d) { returnOn(d, "cancelButton"); },
         RenderSettingsAction::None},
        {"escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
         RenderSettingsAction::None},
        {"close", [](QDialog& d) { d.close(); }, RenderSettingsAction::None},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectEnd(c);
    }
}

// Tab reaches every control once, in the order they are drawn, and a ring marks the focused one;
// Return and Enter on the dialog itself (a field has the focus) press nothing (above).
TEST(RenderSettingsDialog, TabReachesEveryControlInTheOrderDrawn) {
    IsolatedSettings settings;
    Host host;
    RenderSettingsDialog dialog(makeDrafts(2), false, &host.window);
    QStringList stops;
    QWidget* ringTarget = nullptr;
    execThen(dialog, [&](QDialog& d) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        // The round starts at the clip list, which is why that name stands last in the expected
        // order.
        childNamed<QWidget>(d, "clipsTable")->setFocus(Qt::TabFocusReason);
        stops = tabRound(d);
        // Gives the ring time to follow the focus before it is looked for.
        QTest::qWait(20);
        // ringTarget stays null unless a ring is visible, so a missing ring fails the last check.
        if (auto* ring = d.findChild<QWidget*>(QStringLiteral("focusRing")); ring != nullptr && ring->isVisible())
            ringTarget = d.focusWidget();
        d.reject();
    });
    // Joined into one string, so a failure prints both orders in full.
    EXPECT_EQ(stops.join(QLatin1Char(' ')).toStdString(),
              "outputRootEdit browseButton filenameCardEdit formatCombo containerCombo profileCombo qualityCombo "
              "cancelButton addToQueueButton exportNowButton clipsTable");
    EXPECT_EQ(ringTarget, childNamed<QWidget>(dialog, "clipsTable"));
}

TEST(RenderSettingsDialog, EditModeOffersOnlySaveChanges) {
    IsolatedSettings settings;
    const quorvex::test::TempDir root;
    RenderTaskDraft draft = makeDraft("A001_C002.qvxc");
    // The edited task's own folder must fill the root field.
    draft.outputDir = root.path().string();
    // The factory returns a plain pointer. There is no parent to delete the dialog, so the test
    // owns it.
    std::unique_ptr<RenderSettingsDialog> dialog(
        RenderSettingsDialog::createForEdit(draft, false, nullptr));
    EXPECT_EQ(childNamed<QLabel>(*dialog, "titleLabel")->text(),
              QStringLiteral("Edit Render Task"));
    EXPECT_TRUE(childNamed<QPushButton>(*dialog, "exportNowButton")->isHidden());
    // Edit mode reuses the add-to-queue button for saving, with another text and as the primary
    // action. The space at the start belongs to the text.
    auto* save = childNamed<QPushButton>(*dialog, "addToQueueButton");
    EXPECT_EQ(save->text(), QStringLiteral(" Save Changes"));
    EXPECT_TRUE(save->property("primaryAction").toBool());
    EXPECT_EQ(save->iconSize(), QSize(14, 14));
    EXPECT_EQ(childNamed<QLineEdit>(*dialog, "outputRootEdit")->text(),
              QString::fromStdString(root.path().string()));

    const int result = execThen(*dialog, [](QDialog& d) { click(d, "addToQueueButton"); });
    EXPECT_EQ(result, QDialog::Accepted);
    // The same button that reports AddToQueue for new tasks reports SaveChanges here.
    EXPECT_EQ(dialog->selectedAction(), RenderSettingsAction::SaveChanges);
    ASSERT_EQ(dialog->drafts().size(), 1u);
    // Saving an edit stores the choices as well, as accepting new tasks does.
    EXPECT_TRUE(QSettings().contains(QStringLiteral("renderSettings/lastQuality")));
}

TEST(RenderSettingsDialog, HeaderDragStaysInsideTheParentWindow) {
    IsolatedSettings settings;
    Host host;
    RenderSettingsDialog dialog(makeDrafts(1), true, &host.window);
    const QRect frame = host.window.frameGeometry();
    execThen(dialog, [&](QDialog& d) {
        QWidget* header = childNamed<QWidget>(d, "headerWidget");
        // A point in the header, given in its own coordinates; the press and the moves also carry
        // global positions.
        const QPoint grip(40, 10);
        const QPoint pressAt = header->mapToGlobal(grip);
        // The events are built by hand, so they can name points far outside the window without
        // moving a real pointer.
        QMouseEvent press(QEvent::MouseButtonPress, grip, pressAt, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(header, &press);
        // The distance from the dialog's corner to the grip. A move to a wanted corner plus this
        // offset must put the corner exactly there.
        const QPoint offset = pressAt - d.frameGeometry().topLeft();

        const auto moveTo = [&](QPoint global, Qt::MouseButtons held = Qt::LeftButton) {
            QMouseEvent move(QEvent::MouseMove, header->mapFromGlobal(global), global, Qt::NoButton,
                             held, Qt::NoModifier);
            QApplication::sendEvent(header, &move);
        };
        moveTo(QPoint(-500, -500));
        // The dialog stops 8 px inside the parent's frame, however far out the pointer goes.
        EXPECT_EQ(d.pos(), frame.topLeft() + QPoint(8, 8));
        moveTo(QPoint(5000, 5000));
        // QRect::right() is left + width - 1: a frame 1200 px wide at x = 100 ends at 1299, so an
        // 800-px dialog stops at 1299 - 800 - 8 = 491.
        EXPECT_EQ(d.pos(), QPoint(frame.right() - d.width() - 8, frame.bottom() - d.height() - 8));
        // Within the limits the dialog follows the pointer exactly, also after having been held at
        // an edge.
        moveTo(frame.topLeft() + QPoint(50, 60) + offset);
        EXPECT_EQ(d.pos(), frame.topLeft() + QPoint(50, 60));

        QMouseEvent release(QEvent::MouseButtonRelease, grip, pressAt, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(header, &release);
        // After the release the same far move must change nothing, so the drag has to end with the
        // button.
        moveTo(QPoint(-500, -500), Qt::NoButton);
        EXPECT_EQ(d.pos(), frame.topLeft() + QPoint(50, 60));
        d.reject();
    });
}

// Whether a label shows all of its text: a wrapped one has the height its lines need at its
// width, any other the width of its longest line. Says what it found in `problem`.
bool showsWholeText(const QLabel& label, std::string& problem) {
    const QRect inside = label.contentsRect();
    const QFontMetrics metrics(label.font());
    int needWidth = 0;
    // Explicit line breaks count as separate lines, and the longest one sets the width.
    for (const QString& line : label.text().split(QLatin1Char('\n')))
        needWidth = std::max(needWidth, metrics.horizontalAdvance(line));
    const int needHeight = label.wordWrap() ? label.heightForWidth(label.width())
                                            : metrics.height() * int(label.text().count('\n') + 1);
    std::ostringstream out;
    // A wrapped label gets 0 as its needed width, since its width is given and only the height can
    // fall short.
    out << label.objectName().toStdString() << " is " << inside.width() << "x" << inside.height()
        << (label.wordWrap() ? " wrapped" : " unwrapped") << ", its text needs "
        << (label.wordWrap() ? 0 : needWidth) << "x" << needHeight;
    problem = out.str();
    // heightForWidth() includes the label's margins, so the whole height is compared; the text's
    // width has to fit inside them.
    return label.height() >= needHeight && (label.wordWrap() || inside.width() >= needWidth);
}

// Narrowed to its minimum width, with the H.264 hint over three UHD clips and then with the root
// and the file-name errors, every hint and error of the dialog shows its whole text, and the
// dialog grows on the screen so that none of them needs scrolling; the narrowing leaves it where
// it is. The file-name hint did not wrap and was cut, and the narrowing and each error pushed the
// encoding hint below the scroll area's bottom edge.
TEST(RenderSettingsDialog, AtItsMinimumWidthHintsAndErrorsShowWholeWithoutScrolling) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        IsolatedSettings settings;
        // Each look is tried, because fonts and spacing come from the theme's sheet and decide
        // whether the texts fit.
        quorvex::test::ThemedLook look(dark);
        const quorvex::test::TempDir folder;
        const QString rootText = QString::fromStdString(folder.path().string());
        Host host;
        std::vector<RenderTaskDraft> drafts;
        for (const char* name : {"A001_C001_0501XY.qvxc", "A001_C002_0501XY.qvxc",
                                 "A002_C014_0502QK_second_unit_pickup.qvxc"})
            drafts.push_back(makeDraft(name, 3840, 2160));
        RenderSettingsDialog dialog(std::move(drafts), dark, &host.window);
        auto* rootEdit = childNamed<QLineEdit>(dialog, "outputRootEdit");
        // A folder that does not exist, so that accepting later brings up the root error instead
        // of closing the dialog.
        rootEdit->setText(QStringLiteral("/Volumes/Missing Drive/Exports"));
        // Shown without exec(), so the test keeps control and can wait for the layout between its
        // steps.
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.resize(dialog.minimumWidth(), dialog.height());
        ASSERT_EQ(dialog.width(), 640);
        // Read right after the resize: the growth that follows must go without moving the corner.
        const QPoint placed = dialog.pos();

        QScrollArea* scroll = bodyScrollArea(dialog);
        const QRect screen = dialog.screen()->availableGeometry();
        std::string problem;
        // Run again and again while the layout settles. Each run builds its list of problems anew
        // and keeps it in `problem`, so a timeout reports the last state.
        const auto wholeInView = [&] {
            std::string found;
            // A maximum above 0 means that the content is taller than the visible part.
            if (scroll->verticalScrollBar()->maximum() > 0)
                found += "the body scrolls by " +
                         std::to_string(scroll->verticalScrollBar()->maximum()) + " px; ";
            if (!screen.contains(dialog.frameGeometry())) found += "the dialog is off screen; ";
            for (const char* name :
                 {"filenameHint", "outputRootError", "filenameError", "encodingHint"}) {
                const auto* label = childNamed<QLabel>(dialog, name);
                // Errors that are not showing yet do not count.
                if (!label->isVisibleTo(&dialog)) continue;
                std::string text;
                if (!showsWholeText(*label, text)) found += text + "; ";
                // The label's place in the viewport's coordinates: a label can have its full size
                // and still lie below the visible edge.
                const QRect inView(label->mapTo(scroll->viewport(), QPoint()), label->size());
                if (!scroll->viewport()->rect().contains(inView))
                    found += std::string(name) + " lies outside the visible body; ";
            }
            problem = found;
            return found.empty();
        };

        EXPECT_TRUE(QTest::qWaitFor(wholeInView, 3000)) << "no error: " << problem;
        EXPECT_EQ(dialog.pos(), placed);

        // The root error alone, then with the file-name error below it.
        click(dialog, "exportNowButton");
        ASSERT_TRUE(childNamed<QLabel>(dialog, "outputRootError")->isVisibleTo(&dialog));
        ASSERT_TRUE(childNamed<QLabel>(dialog, "encodingHint")->isVisibleTo(&dialog));
        EXPECT_TRUE(QTest::qWaitFor(wholeInView, 3000)) << "root error: " << problem;

        // With a usable root the accept fails on the file name alone. The missing root is then put
        // back and the other accept button pressed, after which both errors must show together.
        rootEdit->setText(rootText);
        childNamed<QLineEdit>(dialog, "filenameCardEdit")->setText(QStringLiteral("Take: 1?"));
        click(dialog, "exportNowButton");
        rootEdit->setText(QStringLiteral("/Volumes/Missing Drive/Exports"));
        click(dialog, "addToQueueButton");
        ASSERT_TRUE(childNamed<QLabel>(dialog, "filenameError")->isVisibleTo(&dialog));
        ASSERT_TRUE(childNamed<QLabel>(dialog, "outputRootError")->isVisibleTo(&dialog));
        EXPECT_TRUE(QTest::qWaitFor(wholeInView, 3000)) << "both errors: " << problem;

        // Taken while both errors show, one picture for each look.
        EXPECT_TRUE(quorvex::test::captureWidget(&dialog).save(quorvex::test::uiArtifact(
            QStringLiteral("render_settings_minimum_width_errors_%1.png").arg(dark ? "dark" : "light"))));
        dialog.reject();
    }
}

TEST(RenderSettingsDialog, ShowFillsAnEmptyRootFromTheSettings) {
    IsolatedSettings settings;
    // Stored before the dialog is built, yet the field must be empty until the dialog is shown:
    // the folder is filled in on showing, not in the constructor.
    QSettings().setValue(QStringLiteral("lastExportDir"), QStringLiteral("/srv/exports"));
    RenderSettingsDialog dialog({}, true);
    auto* root = childNamed<QLineEdit>(dialog, "outputRootEdit");
    EXPECT_TRUE(root->text().isEmpty());
    execThen(dialog, [](QDialog& d) { d.reject(); });
    // Rejecting the dialog does not empty the field again, so it can be read after the end.
    EXPECT_EQ(root->text(), QStringLiteral("/srv/exports"));
}

}  // namespace
