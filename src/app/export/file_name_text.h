// A file name as the system holds it, bytes, as text and back. Names are UTF-8 by custom, not by
// rule: Qt reads a byte that is not UTF-8 as U+FFFD, which names no file and cannot be turned
// back. Here each such byte is kept as a lone surrogate, U+DC80 to U+DCFF (as Python's
// "surrogateescape" does), so the text turns back into the very bytes, and a line that shows it
// writes the byte out ("\xff", see escapeControlCharacters). Such a text opens no file through Qt:
// the bytes do.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace quorvex::app {

// The bytes as text: UTF-8 decoded, every byte that is not part of a well-formed UTF-8 sequence
// (a stray continuation, a sequence cut short, an overlong form, a surrogate, past U+10FFFF) as
// U+DC00 plus the byte.
QString fileNameText(std::string_view bytes);

// The bytes a text of fileNameText stands for: UTF-8, each lone U+DC80 to U+DCFF as its byte.
std::string fileNameBytes(const QString& text);

// Whether the bytes are well-formed UTF-8 throughout.
bool isUtf8(std::string_view bytes);

// Whether code is the lone surrogate a byte that is not UTF-8 became; byte is that byte.
bool isNameByte(char16_t code, unsigned char& byte);

}  // namespace quorvex::app
