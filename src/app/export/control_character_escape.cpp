/*
 * Rewrites a text in one pass over its UTF-16 units, where the order of the tests decides which
 * rule a unit falls under.
 */
#include "app/export/control_character_escape.h"

#include "app/export/file_name_text.h"

namespace quorvex::app {

QString escapeControlCharacters(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t code = c.unicode();
        unsigned char byte = 0;
        // A full surrogate pair is copied whole before isNameByte can see either half; a lone half
        // goes on to the tests below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            escaped += c;
            escaped += text[++i];
        } else if (isNameByte(code, byte)) {
            escaped += QStringLiteral("\\x%1").arg(static_cast<int>(byte), 2, 16, QLatin1Char('0'));
        } else if (code == u'\\') {
            escaped += QStringLiteral("\\\\");
        } else if (code == u'\n') {
            escaped += QStringLiteral("\\n");
        } else if (code == u'\r') {
            escaped += QStringLiteral("\\r");
        } else if (code == u'\t') {
            escaped += QStringLiteral("\\t");
        } else if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) {
            // Padded to two digits, so 0x07 gives \x07; 0x9f is the highest code here.
            escaped += QStringLiteral("\\x%1").arg(static_cast<int>(code), 2, 16, QLatin1Char('0'));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace quorvex::app
