// A text that a terminal shows on one line as it stands: its control characters written out.
#pragma once

#include <QString>

namespace quorvex::app {

// Each control character (C0, DEL, C1) as an escape, "\n", "\r" and "\t" by name and the others
// as "\x" and two hex digits ("\x1b"); a byte of a file name that is not UTF-8 (kept by
// fileNameText) as "\x" and its two hex digits too ("\xff"); a backslash doubled, so that every
// escape reads one way. Every other character stays.
QString escapeControlCharacters(const QString& text);

}  // namespace quorvex::app
