// The application-modal progress box shown while long list operations (import, restore,
// queueing) run in batches: a title, a message, a thin progress bar and an optional Cancel.
// The owner drives setRange, setValue and setLabelText, and on the end dismisses the box.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvex::app::ui {

class BusyProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit BusyProgressDialog(QWidget* parent = nullptr, bool dark = true);

    void setTitle(const QString& title);
    void setLabelText(const QString& text);
    void setRange(int minimum, int maximum);
    void setValue(int value);
    // Shows or hides Cancel; a box that is not cancelable ignores Escape and close requests.
    void setCancelable(bool cancelable);
    // Clears the bar, both labels and the window title; cancelability stays.
    void reset();
    // Resets and hides the box for good: its native window goes at once, the box itself later.
    void dismiss();
    void applyTheme(bool dark);

    // A cancelable box emits canceled() and then closes; any other ignores the request.
    void reject() override;

signals:
    void canceled();

private:
    QLabel* titleLabel = nullptr;
    QLabel* messageLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* cancelButton = nullptr;
    bool cancelable = true;
};

}  // namespace quorvex::app::ui
