#include <QPalette>
#include <QWidget>
#include <QWindow>
#include <cstdint>

#include "app/ui/platform/platform_window.h"

namespace quorvex::app::ui {
namespace {

// Marks a glued drawer (transient parents also come from other code).
constexpr const char* kDrawerAttachedProperty = "quorvexDrawerAttached";

QWidget* topLevelFor(unsigned long long winId) {
    if (winId == 0) return nullptr;
    QWidget* widget = QWidget::find(static_cast<WId>(winId));
    return widget != nullptr ? widget->window() : nullptr;
}

}  // namespace

void setupMacWindow(unsigned long long winId, bool dark) {
    QWidget* window = topLevelFor(winId);
    if (window == nullptr) return;
    // The grey the title bar and the window share: 30/255 in dark, white in light.
    const QColor background = dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, background);
    window->setPalette(palette);
}

void setMacWindowTitle(unsigned long long winId, const QString& title, bool) {
    if (QWidget* window = topLevelFor(winId)) window->setWindowTitle(title);
}

void setupMacModalDialogWindow(unsigned long long) {}

void attachMacDrawerWindow(unsigned long long childWinId, unsigned long long parentWinId) {
    QWidget* child = topLevelFor(childWinId);
    QWidget* parent = topLevelFor(parentWinId);
    if (child == nullptr || parent == nullptr || child == parent) return;
    QWindow* childHandle = child->windowHandle();
    QWindow* parentHandle = parent->windowHandle();
    if (childHandle == nullptr || parentHandle == nullptr) return;
    // X11 has no per-window switch for moving or resizing, so the drawer widget keeps those.
    // A transient window stays above its parent; re-pointing it replaces an earlier parent.
    if (childHandle->transientParent() != parentHandle)
        childHandle->setTransientParent(parentHandle);
    child->setProperty(kDrawerAttachedProperty, true);
}

void detachMacDrawerWindow(unsigned long long childWinId) {
    QWidget* child = topLevelFor(childWinId);
    if (child == nullptr) return;
    if (QWindow* handle = child->windowHandle()) handle->setTransientParent(nullptr);
    child->setProperty(kDrawerAttachedProperty, false);
}

bool isMacDrawerWindowAttached(unsigned long long childWinId, unsigned long long parentWinId) {
    QWidget* child = topLevelFor(childWinId);
    if (child == nullptr || child->windowHandle() == nullptr) return false;
    QWidget* parent = topLevelFor(parentWinId);
    QWindow* expected = parent != nullptr ? parent->windowHandle() : nullptr;
    if (parentWinId != 0 && expected == nullptr) return false;
    return child->windowHandle()->transientParent() == expected &&
           child->property(kDrawerAttachedProperty).toBool();
}

}  // namespace quorvex::app::ui

namespace quorvex::core::platform {

void setupPlatformWindow(void* winId, bool dark) {
    quorvex::app::ui::setupMacWindow(
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(winId)), dark);
}

}  // namespace quorvex::core::platform
