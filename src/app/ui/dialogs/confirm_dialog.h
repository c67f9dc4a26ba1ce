// The program's own message and question box: a frameless, draggable card with a title, a
// rich-text message (optionally marked as an error) and up to three buttons. exec() returns 1
// for confirm, 0 for cancel, Escape or any other rejection, and 2 for the alternate button.
//
// Build it with the window as parent and that window's appearance, then setTitle, setMessage,
// the button texts, setAlternateText for a three-way question, setCancelDefault when Return
// should pick the safe answer, and setCardPresentation(true) last. Text from users or files
// goes into the message through EscapeForRichText (app/ui/rich_text_escape.h).
//
// Keyboard: in a question Return never confirms. Whenever cancel shows, it is the default
// button: Return answers cancel wherever the focus is, and the dialog opens with the focus on it.
// A notice (confirm alone, cancel hidden) opens with the focus on its one button, which Return
// and Enter press. Space presses the focused button, and a ring marks it. Tab stops on the
// buttons, and on the message only where it scrolls or holds a link. A held key answers once:
// until it is let go it reaches nothing behind the dialog, and a key held down before the dialog
// opened does not answer it (held_key_guard.h).
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "app/ui/dialogs/window_drag.h"

class QPushButton;
class Ui_ConfirmDialogUI;

namespace quorvex::app::ui {

class FocusRing;

class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConfirmDialog(QWidget* parent = nullptr, bool dark = true);
    ~ConfirmDialog() override;

    void setTitle(const QString& title);
    // Stores the message (a rich-text template that may hold the colour placeholders
    // "{{THEME_SECONDARY}}", "{{THEME_ERROR}}" and "{{THEME_ACCENT}}"), shows it and sizes the
    // dialog: 480 to 700 px wide, at most heightCap() high; a longer message scrolls.
    void setMessage(const QString& text, bool isError);
    void setConfirmText(const QString& text);
    void setCancelText(const QString& text);
    void setCancelVisible(bool visible);
    // A third button between cancel and confirm that ends the dialog with 2; hidden for "".
    void setAlternateText(const QString& text);
    // Cancel becomes the default button (Return answers cancel) and takes the focus. Showing
    // the dialog does the same whenever cancel shows.
    void setCancelDefault();
    // The card look: left-aligned title, one surface, full-width buttons, and the message's
    // "<br/>" breaks as spaced paragraphs.
    void setCardPresentation(bool card);
    // Renders the message with the palette of the appearance; the sheets do the rest.
    void applyTheme(bool dark);

    // The highest the dialog grows on a screen with the given available height (0: unknown).
    static int heightCapForAvailableHeight(int availableHeight);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pushButton_confirm_clicked();
    void on_pushButton_cancel_clicked();

private:
    // The message template with the placeholders filled for the current appearance, in
    // paragraphs when asked.
    QString renderedMessage(bool paragraphs) const;
    void showMessage();
    // Sizes the dialog to the message: 480 to 700 px wide, at most the height cap.
    void fitToMessage();
    void setDragSurface(QWidget* surface, bool draggable);
    // The focus on the button Return answers with (cancel), or on a notice's one button.
    void focusAnswerButton();
    // Confirm is the only button shown.
    bool isNotice() const;

    std::unique_ptr<Ui_ConfirmDialogUI> ui;
    bool isDarkTheme = true;
    QString messageTemplate;
    // Whether the shown message has its breaks as paragraphs (card look set after the message).
    bool messageInParagraphs = false;
    WindowDrag drag;
    QPushButton* alternateButton = nullptr;
    // Marks the focused control; the accent-coloured confirm button draws no focus of its own.
    FocusRing* focusRing = nullptr;
};

}  // namespace quorvex::app::ui
