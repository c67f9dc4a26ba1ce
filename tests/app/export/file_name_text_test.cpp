// A file name's bytes as text and back: UTF-8 decoded, every byte outside a well-formed sequence
// kept, so the text turns back into the very bytes.
#include <gtest/gtest.h>

#include <string>

#include "app/export/file_name_text.h"

namespace {

using quorvex::app::fileNameBytes;
using quorvex::app::fileNameText;
using quorvex::app::isUtf8;

TEST(FileNameText, BytesComeBackAsTheyWere) {
    // Where a sequence is broken, its bytes are kept one by one: the overlong slash C0 AF counts
    // 2, not 1. Literals such as "a\x80" "b" are split because a hex escape would otherwise
    // swallow the following b as another digit.
    const struct {
        const char* name;
        std::string bytes;
        bool utf8;
        int keptBytes;  // how many bytes the text keeps as bytes
    } cases[] = {
        {"ASCII", "clip.qvxc", true, 0},
        {"UTF-8 past ASCII", "caf\xc3\xa9_\xe6\x97\xa5\xe6\x9c\xac_\xf0\x9f\x8e\xac", true, 0},
        {"bytes no sequence holds", "odd\xff\xfename", false, 2},
        {"a stray continuation byte", "a\x80" "b", false, 1},
        {"a sequence cut short", "a\xe6\x97", false, 2},
        {"a sequence cut short at the end of a lead", "\xc3", false, 1},
        {"an overlong slash", "\xc0\xaf", false, 2},
        {"an overlong three-byte form", "\xe0\x80\xaf", false, 3},
        {"an encoded surrogate", "\xed\xa0\x80", false, 3},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false, 4},
        {"a lead byte that is never one", "\xf5\x80\x80\x80", false, 4},
        {"Latin-1", "Stra\xdf" "e", false, 1},
        {"kept bytes between valid ones", "\xc3\xa9\xff\xc3\xa9", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isUtf8(c.bytes), c.utf8);
        const QString text = fileNameText(c.bytes);
        // The round trip is the main rule: a file must be found again under its exact bytes,
        // whatever they are.
        EXPECT_EQ(fileNameBytes(text), c.bytes);
        int kept = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            unsigned char byte = 0;
            // The second half of a real pair is no kept byte. U+1F3AC, for example, is stored as
            // D83C DFAC, and DFAC must be skipped because it follows a high surrogate.
            const bool paired = i > 0 && text[i - 1].isHighSurrogate();
            if (!paired && quorvex::app::isNameByte(text[i].unicode(), byte)) ++kept;
        }
        EXPECT_EQ(kept, c.keptBytes);
        if (c.utf8) {
            EXPECT_EQ(text, QString::fromUtf8(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())));
        }
        // A replacement character would mean that the original byte is lost.
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
    }
}

}  // namespace
