/*
 * Converts file names between raw bytes and QString by copying well-formed stretches through Qt's
 * UTF-8 conversion and mapping each other byte to one reserved code unit. sequenceLength decides
 * what is well-formed for both fileNameText and isUtf8, while isNameByte recognises the reserved
 * units on the way back.
 */
#include "app/export/file_name_text.h"

#include <QByteArray>
#include <QStringView>

namespace quorvex::app {
namespace {

constexpr char16_t kNameByteBase = 0xDC00;

bool inRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// The length of the well-formed UTF-8 sequence at the start of bytes (Unicode's table of them),
// 0 when there is none.
size_t sequenceLength(std::string_view bytes) {
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Reads the first byte unconditionally, so bytes must not be empty; both callers check that
    // first.
    const unsigned char lead = at(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // what the byte after the lead may be
    if (inRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong form
        if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (inRange(lead, 0xF0, 0xF4)) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong form
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // The size test comes first, so a sequence cut short is never read past its end.
    if (bytes.size() < length || !inRange(at(1), low, high)) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (!inRange(at(i), 0x80, 0xBF)) return 0;
    }
    return length;
}

}  // namespace

QString fileNameText(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    size_t run = 0;  // the start of the well-formed bytes not yet added
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t length = sequenceLength(bytes.substr(i));
        if (length > 0) {
            i += length;
            continue;
        }
        // Flushes the good stretch, then steps on by a single byte, so decoding resumes at the
        // next one: E2 82 41 becomes U+DCE2, U+DC82, "A". ASCII always passes sequenceLength, so a
        // byte mapped here is at least 0x80.
        text += QString::fromUtf8(bytes.data() + run, static_cast<qsizetype>(i - run));
        text += QChar(static_cast<char16_t>(kNameByteBase + static_cast<unsigned char>(bytes[i])));
        run = ++i;
    }
    text += QString::fromUtf8(bytes.data() + run, static_cast<qsizetype>(bytes.size() - run));
    return text;
}

std::string fileNameBytes(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        unsigned char byte = 0;
        // A low surrogate after a high one belongs to a real character: U+1F4A9 is D83D DCA9, and
        // its second half must not turn into the byte A9.
        const bool paired = i > 0 && text[i - 1].isHighSurrogate();
        if (paired || !isNameByte(text[i].unicode(), byte)) continue;
        bytes += QStringView(text).mid(run, i - run).toUtf8().toStdString();
        bytes += static_cast<char>(byte);
        run = i + 1;
    }
    bytes += QStringView(text).mid(run).toUtf8().toStdString();
    return bytes;
}

bool isUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = sequenceLength(bytes.substr(i));
        if (length == 0) return false;
        i += length;
    }
    return true;
}

bool isNameByte(char16_t code, unsigned char& byte) {
    // Units below U+DC80 are refused because they would stand for ASCII; byte is written only on
    // success.
    if (code < kNameByteBase + 0x80 || code > kNameByteBase + 0xFF) return false;
    byte = static_cast<unsigned char>(code - kNameByteBase);
    return true;
}

}  // namespace quorvex::app
