/*
 * Makes control characters visible as backslash escapes, so the result stays on one line.
 */
#include "main/control_character_escape.h"

namespace quorvex::app {

QString escapeControlCharacters(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // Doubled so that a typed backslash and n differ from an escaped line break.
        if (code == u'\\') {
            escaped += QStringLiteral("\\\\");
        } else if (code == u'\n') {
            escaped += QStringLiteral("\\n");
        } else if (code == u'\r') {
            escaped += QStringLiteral("\\r");
        } else if (code == u'\t') {
            escaped += QStringLiteral("\\t");
        } else if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) {
            // Padded to two hex digits: 0x07 becomes \x07, 0x9f becomes \x9f.
            escaped += QStringLiteral("\\x%1").arg(static_cast<int>(code), 2, 16, QLatin1Char('0'));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace quorvex::app
