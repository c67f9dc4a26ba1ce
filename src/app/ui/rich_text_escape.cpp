/*
 * Escapes the markup characters first, because the references and tags inserted afterwards contain
 * "&", "<" and ">" that toHtmlEscaped would escape again.
 */
#include "app/ui/rich_text_escape.h"

namespace quorvex::app::ui {

QString EscapeForRichText(const QString& text) {
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('{'), QStringLiteral("&#123;"));
    escaped.replace(QLatin1Char('}'), QStringLiteral("&#125;"));
    // The pair is replaced first, or each "\r\n" would give two breaks.
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("<br/>"));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    escaped.replace(QLatin1Char('\r'), QStringLiteral("<br/>"));
    return escaped;
}

}  // namespace quorvex::app::ui
