// The modal dialog in which render task drafts are reviewed before they are queued or exported:
// the clips with their import times, the encoding choices of the format matrix with a bitrate
// and level hint, the export root with a write test, and a checked output file name per clip.
// The same dialog edits one queued task (createForEdit), whose only positive action is "Save
// Changes".
//
// The caller builds one draft per clip, runs exec() and, when it returns Accepted, reads
// selectedAction() and drafts(): every draft then carries the chosen format, container, profile
// and quality, the trimmed export root and its output file name. Accepting also stores the root
// as the user's pick and the four "renderSettings/last*" keys. A rejected dialog leaves the
// action None; its drafts are not synchronised and should be dropped.
//
// Frameless and translucent; dragged by its header, kept 8 px inside the parent window; dims the
// parent window (the preview excepted) while open. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "app/export/render_task_draft.h"
#include "app/ui/dialogs/window_drag.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;

namespace quorvex::app::ui {

class DialogHostOverlay;
class FocusRing;

// What the user chose; the caller reads it after exec().
enum class RenderSettingsAction : int { None = 0, AddToQueue = 1, ExportNow = 2, SaveChanges = 3 };

class RenderSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Where the dialog may grow on a screen's available area and inside its parent window.
    struct SizeLimits {
        QSize minimum;
        int maxWidth = 0;
        int maxHeight = 0;
    };

    RenderSettingsDialog(std::vector<RenderTaskDraft> drafts, bool dark, QWidget* parent = nullptr,
                         bool editMode = false);
    ~RenderSettingsDialog() override;

    // A new dialog, owned by the caller, that edits one queued task; accepted with SaveChanges,
    // drafts().front() is the edited task.
    static RenderSettingsDialog* createForEdit(const RenderTaskDraft& draft, bool dark,
                                               QWidget* parent);

    RenderSettingsAction selectedAction() const { return selectedAction_; }
    const std::vector<RenderTaskDraft>& drafts() const { return drafts_; }

    // Button icons for the appearance; the application style sheet does the rest.
    void applyTheme(bool dark);

    // Size before the first fit to content, on a screen whose available area is `available`
    // (empty: no screen). needsScroll says the body must scroll to fit.
    static QSize startingSize(std::size_t draftCount, const QSize& available, bool* needsScroll);
    // Limits from the screen's available area (empty: no screen; then currentWidth and
    // desiredHeight are the maxima) and the parent window's contents (empty: no parent).
    static SizeLimits sizeLimits(const QSize& available, const QSize& parentContents,
                                 int currentWidth, int desiredHeight);

    // Export size and frame rate of the drafts: the largest output (else source) width and
    // height, and the highest frame rate, never below 24.
    int effectiveExportWidth() const;
    int effectiveExportHeight() const;
    double effectiveExportFps() const;

    // The file extension of the chosen container, and a typed name given that extension.
    QString filenameExtension() const;
    QString replaceFilenameExtension(const QString& text) const;
    // The name shown for a draft: its typed name or the default export name, with the extension.
    QString generatedOutputFilename(const RenderTaskDraft& draft) const;

public slots:
    void onFormatChanged(int index);
    void onBrowseClicked();
    void onAddToQueueClicked();
    void onExportNowClicked();
    void onSaveChangesClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    // A translucent window gets no background of its own; the sheets' surface is drawn here.
    void paintEvent(QPaintEvent* event) override;
    // A new width refits the height to the content, in place.
    void resizeEvent(QResizeEvent* event) override;

private:
    // Layout, clip list and actions.
    void buildUi();
    QWidget* buildClipsSection(QWidget* parent);
    QWidget* buildOutputSection(QWidget* parent);
    QWidget* buildEncodingSection(QWidget* parent);
    QWidget* buildButtonBar(QWidget* parent);
    void populateClipList();
    void onClipSelectionChanged(int row);
    void acceptWithAction(RenderSettingsAction action, QPushButton* button);
    void syncDraftsFromUi();
    void showOutputAuthExpiredHint();
    int boundedClipIndex() const;

    // Format, container, profile and quality.
    void populateFormats();
    void populateContainers();
    void populateProfiles();
    void populateQualities();
    FormatType currentFormat() const;
    void updateEncodingHint();

    // Output root and file names.
    void updateFilenameField();
    void commitFilenameToDraft(int index);
    void updateClipRowOutputName(int index);
    void onFilenameEdited();
    void onFilenameEditingFinished();
    bool validateOutputRoot(QPushButton* button);
    // Checks the name in the field, the one of the clip on show.
    bool validateOutputFilename(QPushButton* button);
    // Checks every clip's name; the first clip with a bad one is shown with the error.
    bool validateOutputFilenames(QPushButton* button);
    void setOutputRootError(QPushButton* button, const QString& reason);
    void clearOutputRootError();
    void setOutputFilenameError(QPushButton* button);
    void clearOutputFilenameError();

    // Window behaviour.
    void fitHeightToContent();
    // The same on the next turn of the event loop, once the handler at work has changed what
    // the body shows (a hint or an error under a field).
    void fitHeightToContentLater();
    // Sizes the dialog to its content within the screen and the parent window, keeping its
    // width where the limits allow; false when it has no body to size.
    bool resizeToContent();
    // The available area of the dialog's screen, else of the primary screen; empty without one.
    QRect availableArea() const;
    void loadOutputRootIfEmpty();
    void destroyOverlay();

    std::vector<RenderTaskDraft> drafts_;
    RenderSettingsAction selectedAction_ = RenderSettingsAction::None;
    bool darkTheme = true;
    bool editMode = false;
    QLabel* titleLabel = nullptr;
    QLabel* clipCountLabel = nullptr;
    QListWidget* clipsTable = nullptr;
    int currentClipIndex = 0;
    QScrollArea* scrollArea = nullptr;
    QWidget* bodyWidget = nullptr;
    QLineEdit* outputRootEdit = nullptr;
    QPushButton* browseButton = nullptr;
    QLabel* outputRootError = nullptr;
    bool outputAuthExpired = false;
    QLineEdit* filenameCardEdit = nullptr;
    QLabel* filenameHint = nullptr;
    QLabel* filenameError = nullptr;
    QString defaultOutputName;
    bool updatingFilename = false;
    QComboBox* formatCombo = nullptr;
    QComboBox* containerCombo = nullptr;
    QComboBox* profileCombo = nullptr;
    QComboBox* qualityCombo = nullptr;
    QLabel* encodingHint = nullptr;
    bool updatingEncodingHint = false;
    QPushButton* cancelButton = nullptr;
    QPushButton* addToQueueButton = nullptr;
    QPushButton* exportNowButton = nullptr;
    // A left-button drag on the header moves the dialog.
    WindowDrag headerDrag;
    // The dimming layer over the host window, made on the first show and dropped on close.
    DialogHostOverlay* overlay = nullptr;
    // Marks the control that has the keyboard focus.
    FocusRing* focusRing = nullptr;
};

}  // namespace quorvex::app::ui
