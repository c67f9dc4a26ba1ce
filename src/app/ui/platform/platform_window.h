// Native window styling behind the names the widgets call. On Linux the window manager draws
// the title bar, so calls map to Qt where Qt has an equivalent (window title, background colour,
// transient parent) and do nothing where nothing applies. Every call takes QWidget::winId() of a
// native top-level widget; an identifier that names no widget makes a call do nothing.
#pragma once

#include <QString>

namespace quorvex::app::ui {

// Main window style for the appearance: the window background grey behind the content.
void setupMacWindow(unsigned long long winId, bool dark);
// The title shown for the window.
void setMacWindowTitle(unsigned long long winId, const QString& title, bool dark);
// Modal dialogs at the normal window level that stay visible while the application is inactive;
// X11 dialogs already behave so.
void setupMacModalDialogWindow(unsigned long long winId);
// Keeps the drawer window above the main window (transient for it).
void attachMacDrawerWindow(unsigned long long childWinId, unsigned long long parentWinId);
void detachMacDrawerWindow(unsigned long long childWinId);
bool isMacDrawerWindowAttached(unsigned long long childWinId, unsigned long long parentWinId);

}  // namespace quorvex::app::ui

namespace quorvex::core::platform {

// Forwards to quorvex::app::ui::setupMacWindow.
void setupPlatformWindow(void* winId, bool dark);

}  // namespace quorvex::core::platform
