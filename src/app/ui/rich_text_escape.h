// Plain text (clip and file names, error texts from the system) made safe for a rich-text label
// such as the confirm dialog's message.
#pragma once

#include <QString>

namespace quorvex::app::ui {

// HTML-escapes text and turns its line breaks ("\r\n", "\n", "\r") into "<br/>". Braces are
// written as character references, so the text can never carry one of the confirm dialog's
// colour placeholders. The result shows the text exactly as written.
QString EscapeForRichText(const QString& text);

}  // namespace quorvex::app::ui
