// Theme application: the whole application restyled for the appearance and accent, and the
// styles of the reverse, playback-mode and settings-header buttons.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <typeinfo>
#include <utility>

#include "app/ui/dialogs/busy_progress_dialog.h"
#include "app/ui/dialogs/confirm_dialog.h"
#include "app/ui/dialogs/export_dialog.h"
#include "app/ui/dialogs/render_settings_dialog.h"
#include "app/ui/literal_color.h"
#include "app/ui/icon_button_name.h"
#include "app/ui/main_window.h"
#include "app/ui/platform/platform_window.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widget_restyle.h"
#include "app/ui/widgets/check_name_item_widget.h"
#include "app/ui/widgets/combo_popup_view_style.h"
#include "app/ui/widgets/custom_title_bar.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/focus_ring.h"
#include "app/ui/widgets/import_queue_panel_controller.h"
#include "app/ui/widgets/popup_action_card.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "app/ui/widgets/queue_item_widget.h"
#include "app/ui/widgets/queue_panel_widget.h"
#include "app/ui/widgets/scope_widget.h"
#include "app/ui/widgets/styled_splitter.h"
#include "app/ui/widgets/styled_tooltip.h"
#include "app/ui/widgets/time_range_bar.h"
#include "app/ui/widgets/toast.h"

namespace quorvex::app::ui {
namespace {

// Restyles the application for the current appearance and accent. updateThemeStyle() runs the
// whole pass: it stores isDarkTheme, sets the application palette and style sheet, then goes
// through the window's parts, the open dialogs and the remaining themed widgets. The helpers read
// isDarkTheme or take the dark flag from it, so that member has to be current before one of them
// runs alone. Style sheets are set only where the text differs, and explicit re-polishing covers
// widgets whose look depends on properties or on the application sheet. The colour pairs below are
// resolved with pick(dark).
constexpr LiteralColor kWindowBackground{"#1E1E1E", "#FFFFFF"};
constexpr LiteralColor kRule{"#3E3E42", "#E2E5E9"};
constexpr LiteralColor kSelectedTabText{"#CCCCCC", "#222222"};
constexpr LiteralColor kVideoEdge{"#4A4A4A", "#C9C9C9"};
constexpr LiteralColor kSectionLine{"rgba(228,232,236,0.10)", "rgba(40,50,60,0.10)"};
constexpr LiteralColor kSoftSectionLine{"rgba(228,232,236,0.06)", "rgba(40,50,60,0.05)"};
constexpr LiteralColor kTooltipText{"#E3E7EB", "#2C3136"};
constexpr LiteralColor kTooltipBackground{"#2A2E33", "#F7F9FB"};

// A palette stores its colours per group, so a role set for Active alone would keep its old colour
// in inactive windows and disabled widgets.
constexpr QPalette::ColorGroup kColourGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// Setting a style sheet makes Qt polish the widget and its children again, even for the same text,
// so an unchanged sheet is skipped.
void setSheetIfDifferent(QWidget* widget, const QString& sheet) {
    if (widget != nullptr && widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

QPalette brandApplicationPalette(const theme::BrandThemePalette& brand) {
    // Starts from the palette in use, so roles that are not listed below keep their present
    // colours.
    QPalette palette = QGuiApplication::palette();
    for (QPalette::ColorGroup group : kColourGroups) {
        palette.setColor(group, QPalette::Window, brand.SURFACE);
        palette.setColor(group, QPalette::Base, brand.SURFACE);
        palette.setColor(group, QPalette::AlternateBase, brand.PANEL);
        palette.setColor(group, QPalette::Button, brand.PANEL);
        palette.setColor(group, QPalette::WindowText, brand.TEXT);
        palette.setColor(group, QPalette::Text, brand.TEXT);
        palette.setColor(group, QPalette::ButtonText, brand.TEXT);
        palette.setColor(group, QPalette::Highlight, brand.PRIMARY_SOFT);
        palette.setColor(group, QPalette::HighlightedText, brand.ON_PRIMARY_SOFT);
    }
    // Follows the loop on purpose: the loop gives the Disabled group the normal text colour, and
    // these two lines replace it.
    palette.setColor(QPalette::Disabled, QPalette::Text, brand.DISABLED_FOREGROUND);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, brand.DISABLED_FOREGROUND);
    return palette;
}

void applyTooltipPalette(bool dark) {
    // Sets the window roles along with the tooltip roles, so a tooltip gets the same colours
    // whichever pair is used to draw it.
    QPalette palette = QToolTip::palette();
    const QColor text(kTooltipText.pick(dark));
    const QColor background(kTooltipBackground.pick(dark));
    for (QPalette::ColorGroup group : kColourGroups) {
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::ToolTipBase, background);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Window, background);
    }
    QToolTip::setPalette(palette);
    QToolTip::setFont(QApplication::font());
}

// One step smaller: a point size by one point (not below 8), else a pixel size by one pixel
// (not below 10).
QFont reducedFont(QFont font) {
    // pointSizeF() is negative for a font sized in pixels, so the branch follows the unit the font
    // was made with. 10.5 pt becomes 9.5 pt, 8.5 pt stops at 8, and 13 px becomes 12 px.
    if (font.pointSizeF() > 0) font.setPointSizeF(std::max(8.0, font.pointSizeF() - 1.0));
    else if (font.pixelSize() > 0) font.setPixelSize(std::max(10, font.pixelSize() - 1));
    return font;
}

void repolishTabWidget(QTabWidget* tabs) {
    if (tabs == nullptr) return;
    RepolishWidget(tabs);
    RepolishWidget(tabs->tabBar());
    // The pages are polished one by one, including those that are not on show, so a later tab
    // switch does not reveal old colours.
    for (int i = 0; i < tabs->count(); ++i) RepolishWidget(tabs->widget(i));
}

void styleSectionLine(QFrame* line, const LiteralColor& colour, bool dark) {
    if (line == nullptr) return;
    // The height is pinned to one pixel, which the top border fills; the background stays
    // transparent.
    line->setMinimumHeight(1);
    line->setMaximumHeight(1);
    setSheetIfDifferent(
        line, QStringLiteral("background: transparent; border: none; border-top: 1px solid %1;").arg(colour.pick(dark)));
}

// Resizes the export dialog's dimming overlay to its host and masks the preview out of it.
void refitExportOverlay(QWidget* topLevel, QWidget* overlay) {
    RepolishWidget(overlay);
    QWidget* parent = overlay->parentWidget();
    // Without a parent the overlay keeps its own size, and the test below then removes its mask.
    overlay->setGeometry(parent != nullptr ? parent->rect() : overlay->rect());
    QWidget* preview = topLevel->findChild<QWidget*>(QStringLiteral("glContainer"));
    // The preview is looked up by object name in the whole window first, then below the overlay's
    // parent.
    if (preview == nullptr && parent != nullptr) preview = parent->findChild<QWidget*>(QStringLiteral("glContainer"));
    if (preview == nullptr || parent == nullptr) {
        // A mask from an earlier fit would leave a hole at a place that no longer holds a preview.
        overlay->clearMask();
        return;
    }
    // The overlay fills its parent's rect, which starts at (0, 0), so parent coordinates serve as
    // overlay coordinates too. For a 1000x600 parent with a 600x400 preview at (200, 50), the mask
    // keeps everything except x 200 to 799 and y 50 to 449.
    const QRect hole(preview->mapTo(parent, QPoint(0, 0)), preview->size());
    overlay->setMask(QRegion(overlay->rect()).subtracted(QRegion(hole)));
}

// Offers the appearance to one widget of a themed type; the first matching type wins.
void applyThemeToWidget(QWidget* widget, bool dark) {
    // dynamic_cast also accepts subclasses, while the two typeid tests match BusyProgressDialog
    // and PopupActionCard exactly, so a class derived from either is not handled by that branch. A
    // new themed type needs a branch of its own here, placed before any base class it shares with
    // another branch.
    if (auto* panel = dynamic_cast<QueuePanelWidget*>(widget)) panel->applyTheme(dark);
    else if (auto* clipRow = dynamic_cast<CheckNameItemWidget*>(widget)) clipRow->applyTheme(dark);
    else if (auto* queueRow = dynamic_cast<QueueItemWidget*>(widget)) queueRow->applyTheme(dark);
    else if (auto* exportDialog = dynamic_cast<ExportDialog*>(widget)) exportDialog->applyTheme(dark);
    else if (auto* renderDialog = dynamic_cast<RenderSettingsDialog*>(widget)) renderDialog->applyTheme(dark);
    else if (auto* confirm = dynamic_cast<ConfirmDialog*>(widget)) confirm->applyTheme(dark);
    else if (typeid(*widget) == typeid(BusyProgressDialog)) static_cast<BusyProgressDialog*>(widget)->applyTheme(dark);
    else if (typeid(*widget) == typeid(PopupActionCard)) static_cast<PopupActionCard*>(widget)->applyTheme(dark);
    else if (auto* toast = dynamic_cast<Toast*>(widget)) toast->applyTheme(dark);
}

}  // namespace

void MainWindow::scheduleThemeRefresh() {
    // Several requests within one event loop turn lead to a single update.
    if (themeRefreshPending) return;
    themeRefreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update runs, so a request made during it schedules another pass and
        // is not lost.
        themeRefreshPending = false;
        updateThemeStyle();
    });
}

void MainWindow::updateThemeStyle() {
    // Setting the application palette and style sheet sends change events to widgets straight
    // away. If one of them leads back here, the nested call returns at once and the outer pass
    // goes on.
    if (themeUpdateRunning) return;
    themeUpdateRunning = true;
    // The guard clears the flag on whichever path the function is left; a flag stuck at true would
    // block later theme updates.
    const auto done = qScopeGuard([this] { themeUpdateRunning = false; });

    // Stored before any helper is called, because the styling methods below read the member and
    // not the local copy.
    isDarkTheme = theme::isDarkAppearance();
    const bool dark = isDarkTheme;
    const theme::BrandThemePalette brand = theme::activeBrandThemePalette(dark);

    const QPalette palette = brandApplicationPalette(brand);
    // The palette goes to the application and to the window itself, so a palette set on the window
    // earlier does not hold on to old colours.
    QApplication::setPalette(palette);
    setPalette(palette);
    qApp->setStyleSheet(theme::composeThemeStyleSheet(dark, qApp->property("appFontFamily").toString()));

    const QString mode = theme::appearance();
    // Only actions with an appearanceMode property are touched. The one whose value equals the
    // current mode ends up checked and the others unchecked, so a change made elsewhere still
    // shows in the menu.
    for (QAction* action : findChildren<QAction*>()) {
        const QString actionMode = action->property("appearanceMode").toString();
        if (!actionMode.isEmpty() && action->isChecked() != (actionMode == mode)) action->setChecked(actionMode == mode);
    }
    applyTooltipPalette(dark);
    if (customTitleBar != nullptr) customTitleBar->setDark(dark);
    // winId() creates the native window if there is none yet, so this step waits until the window
    // exists.
    if (testAttribute(Qt::WA_WState_Created)) {
        setupMacWindow(winId(), dark);
        applyWindowTitle();
    }

    // Sets the window's own sheets first; repolishWindowChrome() further down polishes the same
    // tab widgets and containers once those are in place.
    styleWindowChrome(brand);
    updateUIImpl(FileScanPolicy::Full);
    // A message over the preview ("File Not Found: <clip>") keeps its colour until restyled here.
    if (videoStatusVisible) styleVideoStatusMessage();
    updatePlayUI();
    updateReverseClipButtonStyle();
    updatePlaybackModeButtonStyle();
    // Passes the current value back in, so false colour stays on or off as it was.
    setFalseColor(falseColorEnabled);
    updateQueueExpandCollapseButton();
    refreshSettingsActionIcons();
    refreshTransportIcons();
    repolishWindowChrome();
    styleSectionHeaders();
    styleSettingsCombos();
    refreshImageSettingsScopeUi();
    if (timeRangeBar != nullptr) timeRangeBar->setDarkTheme(dark);
    if (focusRing != nullptr) focusRing->applyTheme(dark);
    if (customRatioPopup != nullptr) RepolishWidget(customRatioPopup);
    // Dialogs already open are refitted here, as nothing else in this pass adjusts the overlay's
    // size and mask.
    refitOpenExportDialogs();
    if (importQueuePanel != nullptr) {
        importQueuePanel->refreshListItemWidgets(ui.listWidget_import);
        importQueuePanel->refreshListItemWidgets(ui.listWidget_queue);
    }
    // Goes through the widgets of the whole application, because dialogs, popups and toasts can be
    // windows of their own, outside this window's layout.
    for (QWidget* widget : QApplication::allWidgets()) applyThemeToWidget(widget, dark);
    ApplyStyledTooltipTheme(dark);
    refreshActionButtonIcons();
    updateExportDividerGeometry();
}

// Brand icons are drawn in the colour for the accent surface of a primary button; a plain button
// gets the neutral icon, which follows the text colours of both appearances.
void MainWindow::refreshActionButtonIcons() {
    // Fetched afresh rather than passed in, so the icons can be refreshed outside a full theme
    // update as long as isDarkTheme is current.
    const theme::BrandThemePalette brand = theme::activeBrandThemePalette(isDarkTheme);
    const auto setIcon = [this](QPushButton* button, const QString& brandIcon, const char* neutralIcon) {
        if (button == nullptr) return;
        // A button without the primaryAction property reads as false and gets the neutral icon.
        // After the property changes, this method has to run again for the icon to follow.
        const bool primary = button->property("primaryAction").toBool();
        button->setIcon(theme::themedIcon(primary ? brandIcon : QString::fromLatin1(neutralIcon), isDarkTheme));
    };
    setIcon(ui.pushButton_import, brand.actionAddIcon, ":/QUORVEX/icon/action_add.svg");
    // The two export buttons share one pair of icons, but the choice between brand and neutral is
    // made for each by its own property.
    for (QPushButton* button : {ui.pushButton_exportone, renderSelectedImportButton})
        setIcon(button, brand.actionExportCompactIcon, ":/QUORVEX/icon/action_export_compact.svg");
    // Remove and Add to Queue have the neutral icon only.
    const std::pair<QPushButton*, const char*> neutral[] = {
        {ui.pushButton_delete_import, ":/QUORVEX/icon/action_remove.svg"},
        {ui.pushButton_addtoqueue, ":/QUORVEX/icon/action_queue_add.svg"}};
    for (const auto& [button, icon] : neutral)
        if (button != nullptr) button->setIcon(theme::themedIcon(QString::fromLatin1(icon), isDarkTheme));
}

// The window's background, the tab pages and the tab bars.
void MainWindow::styleWindowChrome(const theme::BrandThemePalette& brand) {
    const bool dark = isDarkTheme;
    const QString background = kWindowBackground.pick(dark);
    setSheetIfDifferent(this, QStringLiteral("MainWindow { background: %1; border: none; }").arg(background));
    setSheetIfDifferent(ui.mainContainer,
                        QStringLiteral("QWidget#mainContainer { background: %1; border: none; }").arg(background));
    const QString panel = theme::qssColor(brand.PANEL);
    // The selector is built from the page's object name, so the panel colour applies to the page
    // and is not inherited by the controls on it.
    for (QWidget* page : {ui.tab_import, ui.tab_queue, ui.tab})
        if (page != nullptr)
            setSheetIfDifferent(page, QStringLiteral("QWidget#%1 { background-color: %2; }").arg(page->objectName(), panel));

    // The placeholders are, in order, the rule under the bar, the normal tab text, the selected
    // tab text and the selected tab's bottom border. For ui.tabWidget the last one becomes "2px
    // solid" with the accent colour; for ui.tabWidget_2 it is "none".
    const QString tabBarSheet = QStringLiteral(
        "QTabBar { border-bottom: 1px solid %1; min-height: 22px; }QTabBar::tab { color: %2; background: transparent; "
        "padding: 1px 18px; }QTabBar::tab:selected { color: %3; border-bottom: %4; }");
    const QString underline = QStringLiteral("2px solid %1").arg(theme::qssColor(brand.PRIMARY));
    const auto styleTabBar = [&](QTabWidget* tabs, const QString& selectedBorder) {
        if (tabs == nullptr) return;
        // The four values are substituted in a single arg() call, so the order of the arguments
        // must match the numbering in the sheet.
        setSheetIfDifferent(tabs->tabBar(), tabBarSheet.arg(kRule.pick(dark), theme::qssColor(brand.TEXT_SECONDARY),
                                                            kSelectedTabText.pick(dark), selectedBorder));
    };
    styleTabBar(ui.tabWidget, underline);
    styleTabBar(ui.tabWidget_2, QStringLiteral("none"));
}

// The footer rules, the tab widgets, the splitter handles, the video edge and the containers.
void MainWindow::repolishWindowChrome() {
    const bool dark = isDarkTheme;
    // Compiled once and kept for later calls. The anchors restrict it to the object names
    // clipsFooterSeparator and queueFooterSeparator.
    static const QRegularExpression footerSeparator(QStringLiteral("^(clips|queue)FooterSeparator$"));
    for (QWidget* separator : findChildren<QWidget*>(footerSeparator)) {
        setSheetIfDifferent(separator, QStringLiteral("background-color: %1; border: none;").arg(kRule.pick(dark)));
        // Repaints even when the sheet text was the same and setSheetIfDifferent() did nothing.
        separator->update();
    }
    repolishTabWidget(ui.tabWidget);
    repolishTabWidget(ui.tabWidget_2);
    // The splitter is found by object name, and its handles are only asked to repaint; no sheet is
    // set on them here.
    if (auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter_left_center")))
        for (int i = 0; i < splitter->count(); ++i)
            if (QSplitterHandle* handle = splitter->handle(i)) handle->update();
    if (videoEdgeLine != nullptr) {
        setSheetIfDifferent(videoEdgeLine,
                            QStringLiteral("background-color: %1; border: none;").arg(kVideoEdge.pick(dark)));
        videoEdgeLine->update();
    }
    RepolishWidget(ui.mainContainer);
    RepolishWidget(findChild<QFrame*>(QStringLiteral("rightPanelFrame")));
}

// The settings panel's section titles, field labels and rules, and the clips pane's labels.
void MainWindow::styleSectionHeaders() {
    const bool dark = isDarkTheme;
    applyLabelColours();
    // The frame and upper anamorphic rules use the stronger line colour, the lower anamorphic rule
    // the fainter one.
    styleSectionLine(ui.line_frame_section, kSectionLine, dark);
    styleSectionLine(ui.line_anamorphic_top_section, kSectionLine, dark);
    // This rule is hidden on each theme pass, so showing it elsewhere lasts only until the next
    // one.
    if (ui.line_export_section != nullptr) ui.line_export_section->hide();
    styleSectionLine(ui.line_anamorphic_section, kSoftSectionLine, dark);
}

// Export choice fonts, the popups of every settings combo and their fitted display texts.
void MainWindow::styleSettingsCombos() {
    QComboBox* exportFormat = ui.comboBox_export_format_main;
    QComboBox* exportResolution = ui.comboBox_export_resolution_main;
    QComboBox* factor = ui.comboBox_AnamorphicFactor;
    // A stored export font is used as it is for both export combos. Without one they get the
    // application font one step smaller, while baseDisplayFont keeps the full size: with a 10 pt
    // application font, the combos show 9 pt and the property holds 10 pt.
    if (exportComboFont.has_value()) {
        for (QComboBox* combo : {exportFormat, exportResolution})
            if (combo != nullptr) combo->setFont(*exportComboFont);
        // The factor combo gets only the property here, not the font itself.
        if (factor != nullptr) factor->setProperty("baseDisplayFont", *exportComboFont);
    } else {
        const QFont base = QApplication::font();
        for (QComboBox* combo : {exportFormat, exportResolution})
            if (combo != nullptr) combo->setFont(reducedFont(base));
        for (QComboBox* combo : {exportFormat, exportResolution, factor})
            if (combo != nullptr) combo->setProperty("baseDisplayFont", base);
    }

    // Entries may be null, including the two scope combos when findChild() has no match; the loop
    // below skips them. A new settings combo has to be added to this list to have its popup
    // restyled.
    QList<QComboBox*> combos{ui.comboBox_FPS,
                             ui.comboBox_frame_resolution,
                             ui.comboBox_frame_fit_rule,
                             ui.comboBox_AnamorphicDirection,
                             factor,
                             exportFormat,
                             exportResolution,
                             playbackModeCombo};
    if (scopeWidget != nullptr)
        for (const char* name : {"comboBox_scope_mode", "comboBox_scope_source"})
            combos.append(scopeWidget->findChild<QComboBox*>(QString::fromLatin1(name)));
    for (QComboBox* combo : combos) {
        if (combo == nullptr) continue;
        RepolishWidget(combo);
        applyComboPopupViewStyle(combo, isDarkTheme);
        combo->updateGeometry();
        combo->update();
        // The parent's layout caches size hints, so it is invalidated to take up the size the
        // combo wants after polishing.
        if (combo->parentWidget() != nullptr && combo->parentWidget()->layout() != nullptr)
            combo->parentWidget()->layout()->invalidate();
    }
    // Re-polishing resets the fitted fonts, so the fitting runs after it.
    for (QComboBox* combo : {exportFormat, exportResolution, ui.comboBox_frame_resolution, factor})
        if (combo != nullptr) fitComboDisplayText(combo);
    // Comes after the fitting, once the combo has its final font for this pass.
    if (exportResolution != nullptr) updateComboPopupWidth(exportResolution, 0, true, true);
}

// Export dialogs that are open during a switch: their overlay refitted and masked, the dialog
// re-polished.
void MainWindow::refitOpenExportDialogs() {
    // findChildren() follows object parentage, so a dialog shown as its own window is still found
    // through the window that owns it.
    for (QWidget* topLevel : QApplication::topLevelWidgets()) {
        // The overlay is refitted for the top-level window it was found under, which is also where
        // refitExportOverlay() looks for the preview first.
        for (QWidget* overlay : topLevel->findChildren<QWidget*>(QStringLiteral("DialogExportOverlay")))
            refitExportOverlay(topLevel, overlay);
        for (QWidget* dialog : topLevel->findChildren<QWidget*>(QStringLiteral("DialogExport"))) RepolishWidget(dialog);
    }
}

// The checked state uses the accent's icon from the brand palette; the unchecked one has a
// separate image for dark and light. The method reads the state as it is now, so it must run again
// after the button is toggled.
void MainWindow::updateReverseClipButtonStyle() {
    if (reverseClipButton == nullptr) return;
    const QString path = reverseClipButton->isChecked()
                             ? theme::activeBrandThemePalette(isDarkTheme).revOnIcon
                             : (isDarkTheme ? QStringLiteral(":/QUORVEX/icon/rev_.svg") : QStringLiteral(":/QUORVEX/icon/rev.svg"));
    reverseClipButton->setIcon(theme::themedIcon(path, isDarkTheme));
    reverseClipButton->setIconSize(QSize(40, 20));
    RepolishWidget(reverseClipButton);
}

void MainWindow::updatePlaybackModeButtonStyle() {
    if (playbackModeButton == nullptr) return;
    // The combo's item data decides when the combo exists, and playbackMode is only the fallback.
    // A combo with no current item yields 0, which is shown as Single.
    const int mode = playbackModeCombo != nullptr ? playbackModeCombo->currentData(Qt::UserRole).toInt() : playbackMode;
    const theme::BrandThemePalette brand = theme::activeBrandThemePalette(isDarkTheme);
    QString path;
    QString tip;
    if (mode == 1) {
        path = brand.loopListIcon;
        tip = tr("Global playback mode: List Loop");
    } else if (mode == 2) {
        path = brand.loopClipIcon;
        tip = tr("Global playback mode: Loop Clip");
    } else {
        // Single is the mode with a separate file per appearance; the two loop icons come from the
        // brand palette.
        path = isDarkTheme ? QStringLiteral(":/QUORVEX/icon/loop_single_dark.svg")
                           : QStringLiteral(":/QUORVEX/icon/loop_single.svg");
        tip = tr("Global playback mode: Single");
    }
    playbackModeButton->setIcon(theme::themedIcon(path, isDarkTheme));
    // The tooltip names the mode that is on; a press moves to the next one.
    NameIconButton(playbackModeButton, tip);
    playbackModeButton->setAccessibleDescription(tr("Switches to the next playback mode"));
    // Set before the re-polish below, because style sheet rules that select on a property are not
    // evaluated again when its value changes.
    playbackModeButton->setProperty("loopActive", mode != 0);
    RepolishWidget(playbackModeButton);
}

void MainWindow::refreshSettingsActionIcons() {
    const struct {
        QToolButton* button;
        const char* icon;
    } actions[] = {{saveSettingsButton, ":/QUORVEX/icon/action_save.svg"},
                   {openPresetsButton, ":/QUORVEX/icon/action_open_presets.svg"},
                   {resetSettingsButton, ":/QUORVEX/icon/action_reset.svg"}};
    // One image file serves both appearances here, and themedIcon() is given isDarkTheme. Buttons
    // that do not exist are skipped.
    for (const auto& action : actions)
        if (action.button != nullptr) action.button->setIcon(theme::themedIcon(QString::fromLatin1(action.icon), isDarkTheme));
}

// The transport row's fixed buttons; play/pause follows the engine (updatePlayUI).
void MainWindow::refreshTransportIcons() {
    // A table of button and icon pairs, so a further fixed transport button needs one more row and
    // no other change in this method.
    const struct {
        QPushButton* button;
        const char* icon;
    } transport[] = {{ui.pushButton_to1, ":/QUORVEX/icon/to1.svg"},
                     {ui.pushButton_is1, ":/QUORVEX/icon/is1.svg"},
                     {ui.pushButton_back1, ":/QUORVEX/icon/back1.svg"},
                     {ui.pushButton_forward1, ":/QUORVEX/icon/forward1.svg"},
                     {ui.pushButton_is2, ":/QUORVEX/icon/is2.svg"},
                     {ui.pushButton_to2, ":/QUORVEX/icon/to2.svg"}};
    for (const auto& entry : transport)
        if (entry.button != nullptr) entry.button->setIcon(theme::themedIcon(QString::fromLatin1(entry.icon), isDarkTheme));
}

}  // namespace quorvex::app::ui
