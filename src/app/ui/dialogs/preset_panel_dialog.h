// The presets drawer: a frameless tool window that slides in from the right edge of its parent
// window and lists the stored presets as cards (page 0), or edits one preset (page 1).
//
// With a parent it is a drawer: right-aligned at the parent's full height, the panel half the
// parent's width within 320..520 px plus a 38 px shadow strip; it follows the parent's moves,
// resizes, hiding and minimising, and slides out on Escape, on its close buttons, after a LOAD
// and on a press outside its sheet (unless a popup or a modal dialog is open; the press is then
// swallowed). It finishes with QDialog's result 1 when a load was requested during the showing,
// else 0. Without a parent it is a plain window of the same pages.
//
// Shown, it takes the keyboard: Tab goes round its own controls, Return presses the focused
// button or opens the focused card, Escape is its own (not the parent window's shortcut), and a
// ring marks the focused control. The window that had the keyboard gets it back once the drawer
// has gone (the main window hands it back when any of its dialogs closes).
//
// The store belongs to the caller and must outlive the drawer. GUI thread only.
#pragma once

#include <QDialog>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include "core/settings/preset_store.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace quorvex::app::ui {

class ConfirmDialog;
class FocusRing;
class PresetCard;
class PresetDrawerShadow;

class PresetPanelDialog : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int slideOffset READ slideOffset WRITE setSlideOffset)
public:
    PresetPanelDialog(QWidget* parent, bool dark, quorvex::core::PresetStore* store);
    ~PresetPanelDialog() override;

    // Close, back and delete icons for the appearance; all other colours come from the sheets.
    void applyTheme(bool dark);

    // How far sheet and shadow sit right of their place: 0 fully in, width() fully out.
    int slideOffset() const { return currentSlideOffset; }
    void setSlideOffset(int offset);

    // Slides out and finishes; ignored while already closing or when the user keeps unsaved
    // edits of the detail page.
    void animateOutAndClose();

    // Whether LOAD buttons work; the owner decides it from its current clip.
    void setLoadingEnabled(bool enabled);
    QString selectedPresetId() const { return selectedId; }

    // Emits loadRequested(id) and slides out, when loading is enabled and the user lets go of
    // any unsaved edits.
    void requestLoad(const QString& id);
    // Asks in a drawer modal, then erases the preset from the store.
    void requestDelete(const QString& id);
    // Opens the detail page of a stored preset.
    void showDetail(const QString& id);
    // Back to the list, after the unsaved-changes question.
    void showList();

    // Showing places the sheet just outside the right edge first, so it can slide in.
    void setVisible(bool visible) override;

signals:
    void loadRequested(const QString& presetId);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Drawer window (preset_panel_dialog.cpp).
    void syncGeometry();
    void syncShadow();
    void scheduleScreenSync();
    void followParent(QEvent* event);
    bool closeOnOutsidePress(QObject* watched, QEvent* event);
    // Runs a confirm dialog whose parent is this drawer, confined to the sheet.
    int execDrawerModal(ConfirmDialog& dialog);

    // A 24 px icon button of the pages' headers (close, back); its icon comes from applyTheme.
    static QToolButton* headerToolButton(const QString& name, const QString& text, int iconSize,
                                         QWidget* parent);

    // List page (preset_panel_list_page.cpp).
    QWidget* buildListPage(QWidget* parent);
    void rebuildCards();
    void refresh();
    void selectPreset(const QString& id);
    bool findRecord(const QString& id, quorvex::core::PresetRecord* out) const;

    // Detail page (preset_panel_detail_page.cpp).
    QWidget* buildDetailPage(QWidget* parent);
    QString detailSnapshot() const;
    void saveDetail();
    void showDetailError(const QString& message);
    // True when leaving the detail page may go on (nothing unsaved, saved, or discarded).
    bool confirmDiscard();

    QWidget* surface = nullptr;
    int currentSlideOffset = 0;
    bool hiddenWithParent = false;
    bool syncingGeometry = false;
    double widthFraction = 0.0;  // fixed at the first geometry sync
    QPointer<PresetDrawerShadow> shadow;
    quorvex::core::PresetStore* store = nullptr;
    QStackedWidget* stack = nullptr;

    QLabel* emptyLabel = nullptr;
    QScrollArea* cardScroll = nullptr;
    QWidget* cardHost = nullptr;
    QVBoxLayout* cardLayout = nullptr;
    QList<PresetCard*> cards;
    QToolButton* closeButton = nullptr;

    QLabel* detailTitle = nullptr;
    QLineEdit* nameEdit = nullptr;
    QDoubleSpinBox* exposureSpin = nullptr;
    QSpinBox* lightnessSpin = nullptr;
    QSpinBox* wbSpin = nullptr;
    QDoubleSpinBox* tintSpin = nullptr;
    QSpinBox* contrastSpin = nullptr;
    QSpinBox* saturationSpin = nullptr;
    QComboBox* resolutionCombo = nullptr;
    QSpinBox* customWidthSpin = nullptr;
    QSpinBox* customHeightSpin = nullptr;
    QComboBox* fitCombo = nullptr;
    QComboBox* desqueezeCombo = nullptr;
    QDoubleSpinBox* ratioSpin = nullptr;
    QPushButton* detailLoadButton = nullptr;
    QLabel* errorLabel = nullptr;
    QToolButton* backButton = nullptr;
    QToolButton* detailCloseButton = nullptr;

    QString selectedId;
    QString detailPresetId;  // empty: no preset on the detail page
    bool loadingEnabled = true;
    bool dark = true;
    bool closing = false;  // the slide-out has started; cleared on every show
    QPropertyAnimation* slideAnimation = nullptr;
    QString detailBaseline;  // detailSnapshot() when the page was last clean
    bool screenSyncQueued = false;
    QMetaObject::Connection screenChangedConnection;
    bool loadIssued = false;  // loadRequested was emitted during this showing
    // Marks the control that has the keyboard focus.
    FocusRing* focusRing = nullptr;
};

}  // namespace quorvex::app::ui
