// The window the GUI shows until the main window exists: the custom title bar over an empty,
// themed client area, in the appearance the user chose.
#pragma once

#include <QWidget>

class QApplication;

namespace quorvex::app::ui {

class CustomTitleBar;

class ThemedEmptyWindow : public QWidget {
    Q_OBJECT
public:
    explicit ThemedEmptyWindow(QWidget* parent = nullptr);

    CustomTitleBar* titleBar() const { return titleBar_; }
    // Restyles the window (and the application style sheet) for the appearance.
    void applyTheme(bool dark);

protected:
    void changeEvent(QEvent* event) override;

private:
    CustomTitleBar* titleBar_ = nullptr;
};

// Applies font, saved appearance and palette to the application. Returns whether it is dark.
bool applyApplicationTheme(QApplication& app);

// The GUI until the main window exists: themes the application, shows the window and runs the
// event loop. Returns the event loop's exit code.
int runThemedEmptyWindow(QApplication& app);

}  // namespace quorvex::app::ui
