// Asks for the name of a new preset: a small modal, frameless card with a name field, an inline
// error line and CANCEL / SAVE PRESET. SAVE PRESET works only while the trimmed name is valid:
// not empty, at most 30 characters and not the name of a stored preset, ignoring letter case.
// exec() returns Accepted after SAVE PRESET, Rejected after CANCEL or Escape. Dragging the card's
// background moves the dialog. GUI thread only.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include "app/ui/dialogs/window_drag.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvex::app::ui {

class SavePresetDialog : public QDialog {
    Q_OBJECT
public:
    SavePresetDialog(QWidget* parent, bool dark);

    // Names that count as taken; checks the field again.
    void setExistingNames(const QList<QString>& names);
    // Puts the name into the field, selected, and checks it.
    void setDefaultName(const QString& name);
    // The field's text without surrounding white space.
    QString presetName() const;
    // Sets the "darkTheme" property; the look comes from the application sheets.
    void applyTheme(bool dark);

public slots:
    void validateInput();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives the dialog the height its content needs at its fixed width.
    void fitHeightToContent();

    QLineEdit* nameEdit = nullptr;
    QLabel* hintLabel = nullptr;
    QLabel* errorLabel = nullptr;
    QPushButton* saveButton = nullptr;
    QList<QString> existingNames;
    bool dark = true;
    WindowDrag drag;
};

}  // namespace quorvex::app::ui
