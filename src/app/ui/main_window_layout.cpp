// Responsive layout: pane widths for the screen's size profile, the right panel's split, the
// list rows fitted to their viewports, and the window's move, resize and first show.
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QGuiApplication>
#include <QListWidget>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "app/ui/main_window.h"
#include "app/ui/responsive_layout.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "app/ui/widgets/scope_widget.h"
#include "app/ui/widgets/styled_splitter.h"
#include "app/ui/widgets/workflow_button_text_fit.h"

namespace quorvex::app::ui {
namespace {

// Keeps the main window and its panes within the limits of the screen it is on. Moves, later shows
// and screen signals end in one restartable timer, whose timeout runs the full pass: choose a
// profile, bound and place the window, limit the panes, set the splitter sizes, then refit the
// list rows. Window resizes skip that pass and go to the smaller fitting methods directly. The
// pass remembers its screen and available area, and the move handler compares against them to
// decide whether another pass is due. The first show runs the pass at once, asking for the
// preferred widths.
constexpr int kResponsiveRefreshMs = 30;
constexpr int kSelectModeMinWidth = 360;
constexpr int kRightSplitMinHeight = 320;
constexpr int kSettingsTabsMinHeight = 220;
// The transport row: its buttons' widths and spacings, full and closed up, and the least gap
// between the row and the reverse and playback-mode buttons.
constexpr int kTransportButtonWidth = 44;
constexpr int kTransportNarrowButtonWidth = 36;
constexpr int kTransportSpacing = 10;
constexpr int kTransportNarrowSpacing = 4;
constexpr int kTransportGroupGap = 8;
// Between the playback options and the frame position on one line.
constexpr int kFrameLabelGap = 17;

// Sets the size policies and keeps the stretch factors the splitter gave the pane.
void setSizePolicyKeepingStretch(QWidget* widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical) {
    // Works on a copy of the current policy because QSplitter stores a pane's stretch factor
    // inside that policy; a freshly built QSizePolicy would reset it to 0.
    QSizePolicy policy = widget->sizePolicy();
    policy.setHorizontalPolicy(horizontal);
    policy.setVerticalPolicy(vertical);
    // Setting a policy invalidates the parent's layout, so an unchanged one is not set again.
    if (policy != widget->sizePolicy()) widget->setSizePolicy(policy);
}

}  // namespace

// Tries the native window's screen, then the screen under the window's centre, then the widget's
// own, then the primary one. Before the native window exists the first step yields nothing.
// Callers must handle null, which is left when there is no screen at all.
QScreen* MainWindow::currentLayoutScreen() const {
    if (const QWindow* handle = windowHandle(); handle != nullptr && handle->screen() != nullptr)
        return handle->screen();
    const QRect frame = geometry();
    // QRect::right() is left + width - 1, so a window at 100 that is 800 wide gives (100 + 899) /
    // 2 = 499, a point inside it.
    const QPoint centre((frame.left() + frame.right()) / 2, (frame.top() + frame.bottom()) / 2);
    if (QScreen* atCentre = QGuiApplication::screenAt(centre)) return atCentre;
    if (QScreen* own = screen()) return own;
    return QGuiApplication::primaryScreen();
}

// The lists pane's width in select mode on the current tab, or 0 when no select mode is on.
int MainWindow::selectModeListsPaneWidth() const {
    // Tab 0 is the import list and tab 1 the queue; -1 stands for no tab widget and matches
    // neither, so the result is 0.
    const int tab = ui.tabWidget != nullptr ? ui.tabWidget->currentIndex() : -1;
    if (tab == 0 && importSelectMode) {
        const int header =
            ui.horizontalLayout_import_header != nullptr ? ui.horizontalLayout_import_header->sizeHint().width() : 0;
        // The header row must fit without clipping: a hint of 410 gives 410, a hint of 300 gives
        // the floor of 360.
        return std::max(kSelectModeMinWidth, header);
    }
    if (tab == 1 && queuePanel != nullptr && queuePanel->isSelectMode())
        return std::max(kSelectModeMinWidth, queuePanel->requiredPanelWidth());
    return 0;
}

// The full layout pass. The order matters: the window gets its size first, then the panes get
// their limits, and the splitter sizes come last so that they are worked out under the new limits.
// With resetToPreferred the size calculation is asked for the profile's preferred widths.
void MainWindow::applyResponsiveLayoutConstraints(bool resetToPreferred) {
    QScreen* layoutScreen = currentLayoutScreen();
    if (layoutScreen == nullptr) return;
    const QRect available = layoutScreen->availableGeometry();
    ResponsiveLayoutProfile profile = responsiveLayoutProfile(responsiveLayoutClassFor(available.size()));
    // Kept from before select mode widens the lists pane, because the right pane's maximum below
    // is worked out from it. Entering select mode therefore does not lower that maximum.
    const int leftMinBeforeWidening = profile.leftMinWidth;
    int listsPaneMin = profile.leftMinWidth;
    if (const int widened = selectModeListsPaneWidth(); widened > 0) {
        profile.leftMinWidth = widened;
        profile.leftPreferredWidth = widened;
        listsPaneMin = widened;
    }

    const QSize minimum = responsiveMinimumWindowSize(available.size(), profile);
    if (minimumSize() != minimum) setMinimumSize(minimum);

    // A maximized or full-screen window has its geometry from the window system, so only a normal
    // one is resized and moved here.
    if (!isMaximized() && !isFullScreen()) {
        // The available area wins over the minimum. With a minimum of 900 on a 1280 wide area, a
        // width of 800 becomes 900 and one of 1400 becomes 1280.
        const int width = std::min(available.width(), std::max(minimum.width(), this->width()));
        const int height = std::min(available.height(), std::max(minimum.height(), this->height()));
        if (width >= 0 && height >= 0 && QSize(width, height) != size()) resize(width, height);
        // Read after the resize, since the position has to suit the new size, and with the frame,
        // so that the title bar counts too.
        const QRect frame = frameGeometry();
        const QPoint topLeft = topLeftInside(frame, available);
        if (topLeft != frame.topLeft()) move(topLeft);
    }

    QSplitter* splitter = ui.splitter_left_center;
    const int paneWidth = splitterPaneWidth(splitter);
    if (ui.tabWidget != nullptr) {
        ui.tabWidget->setMinimumWidth(listsPaneMin);
        ui.tabWidget->setMaximumWidth(profile.paneMaxWidth);
        setSizePolicyKeepingStretch(ui.tabWidget, QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    if (ui.centerFrame != nullptr) {
        ui.centerFrame->setMinimumWidth(profile.centerMinWidth);
        ui.centerFrame->setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicyKeepingStretch(ui.centerFrame, QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    // The right pane may take what the left and centre minimums leave, but its own minimum is the
    // floor. For example, a pane width of 1400 with minimums of 260 and 500 leaves 640, which
    // paneMaxWidth may still cut.
    const int rightMax = std::min(
        profile.paneMaxWidth,
        std::max(profile.rightMinWidth, paneWidth - leftMinBeforeWidening - profile.centerMinWidth));
    // The frame and the tabs within it get the same bounds, so neither holds the other to a
    // different width.
    for (QWidget* right : {static_cast<QWidget*>(ui.rightPanelFrame), static_cast<QWidget*>(ui.tabWidget_2)}) {
        if (right == nullptr) continue;
        right->setMinimumWidth(profile.rightMinWidth);
        right->setMaximumWidth(rightMax);
        setSizePolicyKeepingStretch(right, QSizePolicy::Preferred, QSizePolicy::Expanding);
    }

    if (splitter != nullptr) {
        applyResponsiveSplitterWidgetBounds(splitter, profile);
        // Refitting walks through the rows of both lists, so it is done only when the call reports
        // true.
        if (setSplitterSizesQuietly(splitter, responsiveSplitterSizes(splitter, profile, resetToPreferred))) {
            relayoutImportListItems();
            relayoutQueueListItems();
        }
    }

    // moveEvent compares with these two values; leaving them stale would make each further move
    // schedule another pass.
    lastLayoutScreen = layoutScreen;
    lastLayoutAvailableGeometry = available;
    refreshVideoArea();
    // Repeated from the event loop, because layout work posted by the changes above may not have
    // run yet and the first refresh can see old geometry.
    QTimer::singleShot(0, this, [this] { refreshVideoArea(); });
}

// Chooses the arrangement from the panel's inner width and the fixed button sizes, not from the
// transport's present size. The same width thus gives the same choice whether the row is now full
// or closed up. A panel without a layout or a usable width is left alone.
void MainWindow::fitPlaybackPanelToWidth() {
    QWidget* panel = playbackControlPanel;
    if (panel == nullptr || panel->layout() == nullptr) return;
    const QMargins margins = panel->layout()->contentsMargins();
    const int width = panel->width() - margins.left() - margins.right();
    if (width <= 0) return;

    // The transport keeps its row centred while the reverse and playback-mode buttons fit beside
    // it on both sides; else the row starts at the left; when even that does not fit, its
    // buttons close up.
    auto* buttons = panel->findChild<QWidget*>(QStringLiteral("buttonContainer"));
    // The grid holds the transport row in column 1 and the reverse and playback-mode buttons in
    // column 2; column 0 serves as the counterweight that centres the row.
    auto* grid = buttons != nullptr ? qobject_cast<QGridLayout*>(buttons->layout()) : nullptr;
    QLayoutItem* centreItem = grid != nullptr ? grid->itemAtPosition(0, 1) : nullptr;
    QLayoutItem* sideItem = grid != nullptr ? grid->itemAtPosition(0, 2) : nullptr;
    auto* centre = centreItem != nullptr ? qobject_cast<QBoxLayout*>(centreItem->layout()) : nullptr;
    auto* side = sideItem != nullptr ? qobject_cast<QBoxLayout*>(sideItem->layout()) : nullptr;
    if (centre != nullptr && side != nullptr) {
        QList<QWidget*> transport;
        // Spacers and nested layouts have no widget and are passed over, so they do not count as
        // buttons.
        for (int i = 0; i < centre->count(); ++i)
            if (QWidget* button = centre->itemAt(i)->widget()) transport << button;
        int sideWidth = 0;
        for (int i = 0; i < side->count(); ++i)
            if (QWidget* part = side->itemAt(i)->widget()) sideWidth += part->width();
        const int count = static_cast<int>(transport.size());
        // Five buttons need 5 * 44 + 4 * 10 = 260 at full size and 5 * 36 + 4 * 4 = 196 closed up.
        // The max keeps an empty row from getting a negative spacing.
        const auto rowWidth = [count](int buttonWidth, int spacing) {
            return count * buttonWidth + std::max(count - 1, 0) * spacing;
        };
        const auto sideNeeds = [&](int spacing) { return sideWidth + std::max(side->count() - 1, 0) * spacing; };
        // A centred row needs the side group's width free on both sides, otherwise only on one.
        // With a row of 260 and a side group of 100, centring takes 460 and full-size buttons take
        // 260 + 8 + 100 = 368; a width of 400 is therefore full size but not centred.
        const bool centred = width >= rowWidth(kTransportButtonWidth, kTransportSpacing) + 2 * sideNeeds(kTransportSpacing);
        const bool wide = width >= rowWidth(kTransportButtonWidth, kTransportSpacing) + kTransportGroupGap +
                                       sideNeeds(kTransportSpacing);
        const int buttonWidth = wide ? kTransportButtonWidth : kTransportNarrowButtonWidth;
        const int spacing = wide ? kTransportSpacing : kTransportNarrowSpacing;
        // The minimum is checked as well as the width, because a layout can give a button the
        // right width by chance without it being fixed there.
        for (QWidget* button : transport)
            if (button->width() != buttonWidth || button->minimumWidth() != buttonWidth)
                button->setFixedSize(buttonWidth, button->height());
        if (centre->spacing() != spacing) centre->setSpacing(spacing);
        if (side->spacing() != spacing) side->setSpacing(spacing);
        const Qt::Alignment sideAlignment = centred ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter);
        if (grid->columnStretch(0) != (centred ? 1 : 0) || sideItem->alignment() != sideAlignment) {
            // Without stretch column 0 collapses and the transport starts at the left edge.
            grid->setColumnStretch(0, centred ? 1 : 0);
            sideItem->setAlignment(sideAlignment);
            // Setting an alignment on a layout item does not tell its layout, so the grid has to
            // be marked for a new arrangement by hand.
            grid->invalidate();
        }
    }

    // The frame position stays on the playback options' line while both fit; else it moves under
    // them. Measured with the widest text of the clip's length, so playing never flips it.
    if (timeRangeHeaderLayout != nullptr && playbackOptionsPanel != nullptr && ui.label_frame != nullptr) {
        const QString text = ui.label_frame->text();
        // The total is taken to be what follows the last space. A text ending in "Total 1234"
        // gives four zeros; without a space the whole text's length counts, and an empty text
        // still gives one zero.
        const int totalAt = static_cast<int>(text.lastIndexOf(QLatin1Char(' ')));
        const QString zeros(std::max(static_cast<int>(text.size()) - totalAt - 1, 1), QLatin1Char('0'));
        const QString widest = QStringLiteral("[%1, %1] \u2022 Current %1 - Total %1").arg(zeros);
        const QMargins headerMargins = timeRangeHeaderLayout->contentsMargins();
        // Adds up everything that shares the line: the header's margins, the options at their
        // hint, the gap, and the label's widest text with its own margins.
        const int needed = headerMargins.left() + headerMargins.right() + playbackOptionsPanel->sizeHint().width() +
                           kFrameLabelGap + ui.label_frame->fontMetrics().horizontalAdvance(widest) +
                           ui.label_frame->contentsMargins().left() + ui.label_frame->contentsMargins().right();
        const QBoxLayout::Direction direction =
            width >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (timeRangeHeaderLayout->direction() != direction) timeRangeHeaderLayout->setDirection(direction);
    }
}

// The aspect mat, the export divider and a repaint of the preview, after any size change.
void MainWindow::refreshVideoArea() {
    updateVideoAspectMat();
    updateExportDividerGeometry();
    if (glViewWindow != nullptr) glViewWindow->update();
}

// Gathers bursts of requests into one pass. A wish for the preferred widths is sticky: a request
// with true followed by one with false still resets when the timer fires.
void MainWindow::scheduleResponsiveLayoutRefresh(bool resetToPreferred) {
    responsiveLayoutResetPending = responsiveLayoutResetPending || resetToPreferred;
    if (responsiveLayoutTimer == nullptr) {
        responsiveLayoutTimer = new QTimer(this);
        responsiveLayoutTimer->setSingleShot(true);
        connect(responsiveLayoutTimer, &QTimer::timeout, this, [this] {
            // Taken and cleared before the pass, so that a reset requested during the pass is kept
            // for the next one.
            const bool reset = responsiveLayoutResetPending;
            responsiveLayoutResetPending = false;
            applyResponsiveLayoutConstraints(reset);
        });
    }
    // Starting a running timer restarts it, so the pass waits until requests have paused for 30
    // ms.
    responsiveLayoutTimer->start(kResponsiveRefreshMs);
}

// Drops the old connections before making new ones. It runs on each show and each change of
// screens, and without the clearing one signal would call the refresh several times.
void MainWindow::reconnectScreenLayoutSignals() {
    for (const QMetaObject::Connection& connection : std::as_const(screenLayoutConnections))
        disconnect(connection);
    screenLayoutConnections.clear();
    auto* application = qGuiApp;
    if (application == nullptr) return;
    const auto screensChanged = [this] {
        // The per-screen connections are made only for the screens present at that moment, so a
        // newly added one has to be picked up by building the list again.
        reconnectScreenLayoutSignals();
        scheduleResponsiveLayoutRefresh(false);
    };
    screenLayoutConnections.append(connect(application, &QGuiApplication::screenAdded, this, screensChanged));
    screenLayoutConnections.append(connect(application, &QGuiApplication::screenRemoved, this, screensChanged));
    const auto refresh = [this] { scheduleResponsiveLayoutRefresh(false); };
    for (QScreen* each : QGuiApplication::screens()) {
        screenLayoutConnections.append(connect(each, &QScreen::availableGeometryChanged, this, refresh));
        screenLayoutConnections.append(connect(each, &QScreen::geometryChanged, this, refresh));
        screenLayoutConnections.append(connect(each, &QScreen::logicalDotsPerInchChanged, this, refresh));
    }
}

// Sets the lists pane's range for the current tab and mode, and widens the pane when select mode
// needs more than it has. The width is taken from the neighbouring pane, so the splitter's total
// stays the same as long as that pane can give it.
void MainWindow::updateImportPanelResponsiveLayout() {
    QSplitter* splitter = ui.splitter_left_center;
    if (ui.tabWidget == nullptr || splitter == nullptr || splitter->count() < 1 || splitter->widget(0) == nullptr)
        return;
    QWidget* pane = splitter->widget(0);
    const QScreen* layoutScreen = currentLayoutScreen();
    int base = responsiveLayoutProfileForScreen(layoutScreen).leftMinWidth;
    const int widened = selectModeListsPaneWidth();
    const bool grow = widened > 0;
    if (grow) base = widened;

    if (importActionRow != nullptr) {
        const bool importSelecting = ui.tabWidget->currentIndex() == 0 && importSelectMode;
        const bool stack = importSelecting && std::max(pane->width(), base) < importActionRow->sizeHint().width();
        const auto direction = stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        if (importActionRow->direction() != direction) importActionRow->setDirection(direction);
        importActionRow->invalidate();
        importActionRow->activate();
    }

    const int paneWidth = splitterPaneWidth(splitter);
    // A third of the width, at most 420: 1200 gives 400 and 1500 gives 420. The maximum then set
    // is never below base, so the pane's range cannot be empty.
    const int cap = paneWidth > 0 ? std::min(paneWidth / 3, 420) : 420;
    pane->setMaximumWidth(std::max(base, cap));
    pane->setMinimumWidth(base);

    if (!grow || pane->width() >= base) return;
    QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2) return;
    // With sizes 280, 900, 300 and a base of 360, 80 is missing and the result is 360, 820, 300.
    // The second pane keeps at least 1.
    const int missing = base - sizes[0];
    if (missing <= 0) return;
    sizes[0] += missing;
    sizes[1] = std::max(1, sizes[1] - missing);
    setSplitterSizesQuietly(splitter, sizes);
}

// Side by side with "Remove", which keeps its own text's width, "Render Selected" takes the width
// its text needs at its first font when half the row is too little for it: a selection's count
// then does not make its text smaller than Remove's. Only a row too narrow for both texts (a narrow
// pane, a long count) makes the fit shrink it.
void MainWindow::fitRenderSelectedText() {
    QPushButton* render = renderSelectedImportButton;
    if (render == nullptr) return;
    QPushButton* remove = ui.pushButton_delete_import;
    // Stays 0 when the buttons are stacked or Remove is hidden, which also takes back a minimum
    // set earlier for the side-by-side row.
    int least = 0;
    if (importActionRow != nullptr && importActionRow->direction() == QBoxLayout::LeftToRight &&
        remove != nullptr && !remove->isHidden()) {
        const QMargins margins = importActionRow->contentsMargins();
        const int row = importActionRow->geometry().width() - margins.left() - margins.right() -
                        importActionRow->spacing();
        // In a row of 300 where Remove needs 110, a text of 170 gets 170 and one of 220 gets 190.
        // The inner max is required: std::clamp is undefined when its upper bound is below its
        // lower one.
        least = std::clamp(WorkflowButtonTextWidth(render), 0,
                           std::max(0, row - remove->sizeHint().width()));
    }
    if (render->minimumWidth() != least) {
        render->setMinimumWidth(least);
        // Lays the footer out now, so that the button already has its new width when the text fit
        // below runs.
        if (QWidget* footer = render->parentWidget();
            footer != nullptr && footer->layout() != nullptr)
            footer->layout()->activate();
    }
    FitWorkflowButtonText(render);
}

// Moves the scope and the settings tabs out of the frame's layout into a vertical splitter. Each
// half has its own guard, so a second call neither builds another splitter nor installs another
// page layout.
void MainWindow::setupRightPanelLayout() {
    if (ui.verticalLayout_14 != nullptr && rightPanelSplitter == nullptr) {
        rightPanelSplitter = new QSplitter(Qt::Vertical, ui.rightPanelFrame);
        rightPanelSplitter->setObjectName(QStringLiteral("rightPanelSplitter"));
        rightPanelSplitter->setChildrenCollapsible(false);
        rightPanelSplitter->setHandleWidth(6);
        rightPanelSplitter->setOpaqueResize(true);
        if (scopeWidget != nullptr) {
            // removeWidget only takes the widget out of the layout; adding it to the splitter is
            // what gives it its new parent.
            ui.verticalLayout_14->removeWidget(scopeWidget);
            rightPanelSplitter->addWidget(scopeWidget);
        }
        if (ui.tabWidget_2 != nullptr) {
            ui.verticalLayout_14->removeWidget(ui.tabWidget_2);
            ui.tabWidget_2->setMinimumHeight(kSettingsTabsMinHeight);
            rightPanelSplitter->addWidget(ui.tabWidget_2);
        }
        ui.verticalLayout_14->addWidget(rightPanelSplitter);
        // The tabs are at index 1 when the scope is present and at 0 when it is not. Their factor
        // of 1 against the scope's 0 gives them the extra height as the window grows.
        int index = 0;
        if (scopeWidget != nullptr) rightPanelSplitter->setStretchFactor(index++, 0);
        if (ui.tabWidget_2 != nullptr) rightPanelSplitter->setStretchFactor(index, 1);
    }
    if (ui.tab != nullptr && ui.settingsScroll != nullptr && ui.tab->layout() == nullptr) {
        auto* page = new QVBoxLayout(ui.tab);
        page->setContentsMargins(0, 0, 0, 0);
        page->setSpacing(0);
        page->addWidget(ui.settingsScroll);
    }
}

// Called from each resize and from the first show, it acts once, at the first call where the
// splitter has a real height. Later calls return early, so a split the user has dragged is not
// overwritten.
void MainWindow::applyInitialRightPanelSplit() {
    if (initialRightPanelSplitApplied || rightPanelSplitter == nullptr || scopeWidget == nullptr) return;
    const int height = rightPanelSplitter->height();
    if (height < kRightSplitMinHeight) return;
    const int scope = scopeWidget->preferredHeight();
    // A height of 700 with a scope of 240 and a handle of 6 leaves 454 for the tabs. When the
    // floor of 200 makes the sum too large, QSplitter shares out its real height in proportion.
    rightPanelSplitter->setSizes({scope, std::max(200, height - scope - rightPanelSplitter->handleWidth())});
    initialRightPanelSplitApplied = true;
}

// Rows already at the viewport's width are skipped, so repeated calls cost little, and rows passed
// over during a drag still differ and are caught by a later call.
void MainWindow::relayoutImportListItems() {
    QListWidget* list = ui.listWidget_import;
    if (list == nullptr || list->viewport() == nullptr) return;
    QWidget* viewport = list->viewport();
    const int width = viewport->contentsRect().width();
    if (width <= 0) return;
    // While a handle is dragged only the rows on screen follow; the rest catch up on release.
    const bool dragging = splitterHandlePressed;
    bool changed = false;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        QWidget* rowWidget = list->itemWidget(item);
        if (rowWidget == nullptr || rowWidget->width() == width) continue;
        if (dragging && !list->visualItemRect(item).intersects(viewport->rect())) continue;
        // The width is fixed before the hint is read, because a row's height can depend on its
        // width.
        rowWidget->setFixedWidth(width);
        rowWidget->updateGeometry();
        const QSize widgetHint = rowWidget->sizeHint();
        // An invalid size clears the item's own hint instead of storing a meaningless height.
        const QSize hint = widgetHint.isValid() ? QSize(width, widgetHint.height()) : QSize();
        if (item->sizeHint() != hint) item->setSizeHint(hint);
        changed = true;
    }
    if (changed && !dragging) list->doItemsLayout();
    viewport->update();
}

void MainWindow::relayoutQueueListItems() {
    QListWidget* list = ui.listWidget_queue;
    if (list == nullptr) return;
    QWidget* viewport = list->viewport();
    if (QHBoxLayout* header = ui.horizontalLayout_queue_header) {
        const int viewportWidth = viewport != nullptr ? viewport->width() : 0;
        QMargins margins = header->contentsMargins();
        // The header's right margin makes up for what the scroll bar and frame take from the rows:
        // a list of 300 with a viewport of 284 gives 16 + 12 = 28.
        margins.setRight(std::max(0, list->width() - viewportWidth) + 12);
        if (margins != header->contentsMargins()) header->setContentsMargins(margins);
    }
    const int width = viewport != nullptr ? std::max(0, viewport->contentsRect().width()) : 0;
    // Painting is held back while the rows change one by one, and the list is laid out once after
    // the loop.
    list->setUpdatesEnabled(false);
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        QWidget* rowWidget = list->itemWidget(item);
        if (rowWidget == nullptr) continue;
        // Before the viewport has a width the rows are not squeezed to 0; only their heights are
        // recorded.
        if (width > 0) rowWidget->setFixedWidth(width);
        item->setSizeHint(QSize(width, rowWidget->sizeHint().height()));
    }
    list->setUpdatesEnabled(true);
    list->doItemsLayout();
    if (viewport != nullptr) viewport->update();
}

void MainWindow::centerWindowOnScreen() {
    QScreen* target = windowHandle() != nullptr ? windowHandle()->screen() : nullptr;
    if (target == nullptr) target = QGuiApplication::primaryScreen();
    if (target == nullptr || isMaximized() || isFullScreen()) return;
    const QRect available = target->availableGeometry();
    const QRect frame = frameGeometry();
    // Uses inclusive edges on both sides: on an area from 0 to 1919 a frame of 1000 starts at 959
    // - 499 = 460, which leaves 460 on the right as well.
    const QPoint centred((available.left() + available.right()) / 2 - (frame.width() - 1) / 2,
                         (available.top() + available.bottom()) / 2 - (frame.height() - 1) / 2);
    move(topLeftInside(QRect(centred, frame.size()), available));
}

// Gives the part of the window that lies in its screen's available area, in global coordinates.
// When the two do not overlap, the intersection is invalid and the whole window is returned, so
// callers do not get an empty rectangle.
QRect MainWindow::safePopupBounds() const {
    const QRect window(mapToGlobal(QPoint(0, 0)), size());
    const QScreen* own = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (own != nullptr && own->availableGeometry().isValid()) {
        const QRect inside = window.intersected(own->availableGeometry());
        if (inside.isValid()) return inside;
    }
    return window;
}

void MainWindow::updateExportDividerGeometry() {
    QFrame* divider = ui.line_export_section;
    // A null geometry means the divider has no place yet, and its top would be meaningless.
    // Otherwise the top is kept and only the width follows the parent.
    if (divider == nullptr || divider->parentWidget() == nullptr || divider->geometry().isNull()) return;
    divider->raise();
    divider->setGeometry(0, divider->geometry().top(), divider->parentWidget()->width(), 1);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (isFullscreen && floatingControlsVisible) updateFloatingControls();
    QScreen* layoutScreen = currentLayoutScreen();
    if (layoutScreen == nullptr) return;
    // A remembered screen that has gone away reads as null here.
    if (layoutScreen != lastLayoutScreen.data()) {
        scheduleResponsiveLayoutRefresh(false);
        return;
    }
    const QRect available = layoutScreen->availableGeometry();
    // Same screen, but its usable area has changed since the last pass, as when a panel or taskbar
    // appears.
    if (available.isValid() && available != lastLayoutAvailableGeometry) scheduleResponsiveLayoutRefresh(false);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    updateVideoAspectMat();
    positionSpeedSamplingNotice();
    applyInitialRightPanelSplit();
    fitComboDisplayText(ui.comboBox_export_format_main);
    fitComboDisplayText(ui.comboBox_frame_resolution);
    if (isFullscreen && floatingControlsVisible) updateFloatingControls();
    // Runs before the next line, which depends on the splitterHandlePressed state.
    checkSplitterDragging();
    // Each resize restarts the 32 ms wait, so a continuous resize does not refit the rows at every
    // step; while a handle is held the timer is not started.
    if (!splitterHandlePressed && listRelayoutTimer != nullptr) listRelayoutTimer->start(32);
    if (ui.pushButton_exportone != nullptr) FitWorkflowButtonText(ui.pushButton_exportone);
    fitRenderSelectedText();
    updateImportPanelResponsiveLayout();
    updateExportDividerGeometry();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!initialShowHandled) {
        initialShowHandled = true;
        // Deferred to the event loop, so it runs after the first layout pass below has settled the
        // window's size and centres that size.
        QTimer::singleShot(0, this, [this] { centerWindowOnScreen(); });
        QTimer::singleShot(0, this, [this] { applyInitialRightPanelSplit(); });
        QTimer::singleShot(0, this, &MainWindow::reportUnreadableSavedData);
    }
    // The native window is needed for this signal and may not exist before the first show. The
    // flag keeps later shows from connecting it again.
    if (QWindow* handle = windowHandle(); handle != nullptr && !windowScreenSignalConnected) {
        windowScreenChangedConnection =
            connect(handle, &QWindow::screenChanged, this, [this] { scheduleResponsiveLayoutRefresh(false); });
        windowScreenSignalConnected = true;
    }
    reconnectScreenLayoutSignals();
    // The first show lays out at once with the preferred widths and fits both lists; later shows
    // go through the timer without a reset.
    if (responsiveLayoutInitialized) {
        scheduleResponsiveLayoutRefresh(false);
    } else {
        responsiveLayoutInitialized = true;
        splitterUserAdjusted = false;
        applyResponsiveLayoutConstraints(true);
        relayoutImportListItems();
        relayoutQueueListItems();
    }
    applyWindowTitle();
    QTimer::singleShot(0, this, [this] { updateExportDividerGeometry(); });
}

}  // namespace quorvex::app::ui
