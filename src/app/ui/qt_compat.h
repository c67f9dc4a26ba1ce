// The few Qt calls the user interface needs that Qt 6.4 lacks, each behind a version guard, so
// the widgets read the same on every Qt 6 release.
#pragma once

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPalette>
#include <QSize>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QStyleHints>
#endif

namespace quorvex::app::ui::compat {

// Whether a palette reads as dark: its window is darker than its window text.
inline bool paletteIsDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

// The colour scheme the style hints report: dark or light, or nothing when the scheme is unknown
// or (before Qt 6.5) cannot be asked for.
inline std::optional<bool> styleHintsColorSchemeIsDark() {
    if (qGuiApp == nullptr) return std::nullopt;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const Qt::ColorScheme scheme = QGuiApplication::styleHints()->colorScheme();
    if (scheme != Qt::ColorScheme::Unknown) return scheme == Qt::ColorScheme::Dark;
#endif
    return std::nullopt;
}

// Whether the desktop asks for a dark colour scheme. Qt 6.5 reports the scheme itself; Qt 6.4
// only hands the platform's colours to the application palette (and refreshes them on a theme
// change), so there the palette decides. Light before the application object exists.
inline bool systemColorSchemeIsDark() {
    if (qGuiApp == nullptr) return false;
    if (const std::optional<bool> dark = styleHintsColorSchemeIsDark()) return *dark;
    return paletteIsDark(QGuiApplication::palette());
}

// Events that tell a widget its device pixel ratio changed. Before Qt 6.6 a widget learns it
// from the screen change that caused it.
inline bool isDevicePixelRatioChange(const QEvent* event) {
    if (event == nullptr) return false;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    if (event->type() == QEvent::DevicePixelRatioChange) return true;
#endif
    return event->type() == QEvent::ScreenChangeInternal;
}

// The logical size an icon engine's scaledPixmap is asked for. Before Qt 6.8 QIcon passes the
// size already multiplied by the scale.
inline QSize iconEngineLogicalSize(const QSize& requested, qreal scale) {
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    if (scale > 0 && scale != 1.0)
        return QSize(static_cast<int>(std::lround(requested.width() / scale)),
                     static_cast<int>(std::lround(requested.height() / scale)));
#endif
    return requested;
}

// The desktop's colour scheme, with Qt's values (Unknown 0, Light 1, Dark 2).
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
using ColorScheme = Qt::ColorScheme;
#else
enum class ColorScheme { Unknown = 0, Light = 1, Dark = 2 };
#endif

// The scheme as it reads now: the style hints' where Qt reports one, else from the palette.
inline ColorScheme currentColorScheme() {
    if (qGuiApp == nullptr) return ColorScheme::Unknown;
    return systemColorSchemeIsDark() ? ColorScheme::Dark : ColorScheme::Light;
}

#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
// Before Qt 6.5 a desktop theme change reaches the application only as the theme-change event
// the platform sends to every top-level window; one window's event stands for the change.
class ThemeChangeHook : public QObject {
public:
    ThemeChangeHook(QWidget* window, std::function<void(ColorScheme)> onChange)
        : QObject(window), window_(window), onChange_(std::move(onChange)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ThemeChange && window_ != nullptr &&
            watched == window_->windowHandle())
            onChange_(currentColorScheme());
        return false;
    }

private:
    QWidget* window_;
    std::function<void(ColorScheme)> onChange_;
};
#endif

// Calls onChange with the new scheme whenever the desktop's colour scheme changes, for as long
// as window lives: Qt 6.5's colorSchemeChanged, before that the theme-change event of window's
// native window.
inline void connectColorSchemeChanged(QWidget* window, std::function<void(ColorScheme)> onChange) {
    if (qGuiApp == nullptr || window == nullptr) return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    QObject::connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, window,
                     [onChange = std::move(onChange)](Qt::ColorScheme scheme) { onChange(scheme); });
#else
    qGuiApp->installEventFilter(new ThemeChangeHook(window, std::move(onChange)));
#endif
}

// The window flag that lets a window draw under its title bar (Qt 6.9); nothing before that.
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
inline constexpr Qt::WindowType kExpandedClientAreaHint = Qt::ExpandedClientAreaHint;
#else
inline constexpr Qt::WindowType kExpandedClientAreaHint = Qt::Widget;
#endif

}  // namespace quorvex::app::ui::compat
