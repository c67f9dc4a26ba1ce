// The few Qt calls the user interface needs that Qt 6.4 lacks, each behind a version guard, so
// the widgets read the same on every Qt 6 release.
#pragma once

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QSize>
#include <QtGlobal>
#include <cmath>
#include <optional>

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

// The window flag that lets a window draw under its title bar (Qt 6.9); nothing before that.
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
inline constexpr Qt::WindowType kExpandedClientAreaHint = Qt::ExpandedClientAreaHint;
#else
inline constexpr Qt::WindowType kExpandedClientAreaHint = Qt::Widget;
#endif

}  // namespace quorvex::app::ui::compat
