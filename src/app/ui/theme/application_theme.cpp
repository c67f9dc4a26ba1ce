/*
 * Tries a list of font files in order and makes the first usable family the application font, and
 * derives a flat light or dark palette from a given one. The font part changes the application
 * object, while the palette part only returns a value for the caller to apply.
 */
#include "app/ui/theme/application_theme.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QVariant>

namespace quorvex::app::ui::theme {
namespace {

// The brand font first; DejaVu Sans (free licence) stands in where the brand font is not shipped.
constexpr const char* kFontCandidates[] = {
    ":/QUORVEX/font/Orvo-Sans-Display-400.ttf",
    "resources/fonts/Orvo-Sans-Display-400.ttf",
    ":/QUORVEX/font/DejaVuSans.ttf",
};

// The brand sizes are in macOS points, where one point is one pixel.
constexpr int kApplicationFontPixels = 14;

}  // namespace

QString installApplicationFont(QApplication& app) {
    QString family;
    for (const char* candidate : kFontCandidates) {
        const int id = QFontDatabase::addApplicationFont(QLatin1String(candidate));
        // A negative id means the file is absent or unreadable, so the next candidate gets its
        // turn.
        if (id < 0) continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A file that loads but names no family does not end the search either.
        if (!families.isEmpty()) {
            family = families.first();
            break;
        }
    }
    if (family.isEmpty()) family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (family.isEmpty()) family = QStringLiteral("system-ui");
    app.setProperty("appFontFamily", family);
    // A size in pixels does not vary with the screen's logical DPI, as a point size would.
    QFont font(family);
    font.setPixelSize(kApplicationFontPixels);
    QApplication::setFont(font);
    return family;
}

QPalette applicationPalette(const QPalette& base, bool dark) {
    // Roles not set below, such as Highlight, keep their colours from base. Setting a role without
    // a group covers the active, inactive and disabled groups alike, so disabled text gets the
    // same colour as enabled text.
    QPalette palette = base;
    const QColor background = dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xff, 0xff, 0xff);
    const QColor text = dark ? QColor(0xff, 0xff, 0xff) : QColor(0x00, 0x00, 0x00);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::AlternateBase, background);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, background);
    palette.setColor(QPalette::ButtonText, text);
    return palette;
}

}  // namespace quorvex::app::ui::theme
