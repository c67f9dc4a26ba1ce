/*
 * Checks how a clip's header is read into a plain struct, using clips written to a temporary
 * folder. The first test sets header values, writes a one-frame clip and reads it back from disk.
 * The second asks for a path that was not written and expects a false result with a reason in the
 * error string.
 */
#include "app/dng/standard_dng_header_fields.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

using quorvex::app::ReadStandardDngHeaderFields;
using quorvex::app::StandardDngHeaderFields;

namespace {

TEST(StandardDngHeaderFields, CopiesFieldsWithBoundedTexts) {
    quorvex::test::TempDir dir;
    auto header = quorvex::test::syntheticClipHeader(64, 32);
    header.fNumber = 5.6f;
    // Filling the whole slot leaves no terminator to stop at, so the copy must end by its own
    // bound: 31 letters are kept and make[31] holds the NUL.
    std::memset(header.text[CINEMADNG_HEADER::Make], 'M', CINEMADNG_HEADER::kTextSlotSize);  // no NUL
    header.setTextSlot(CINEMADNG_HEADER::Model, "KIVRA");
    const auto clip = dir.path() / "h.qvxc";
    ASSERT_EQ(quorvex::test::writeSyntheticClip(clip, header, 1).size(), 1u);

    StandardDngHeaderFields fields;
    std::string error = "stale";
    ASSERT_TRUE(ReadStandardDngHeaderFields(clip.string(), fields, error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(fields.width, 64u);
    EXPECT_EQ(fields.height, 32u);
    EXPECT_FLOAT_EQ(fields.fNumber, 5.6f);
    EXPECT_EQ(std::string(fields.make), std::string(31, 'M'));
    EXPECT_EQ(fields.make[31], '\0');
    EXPECT_STREQ(fields.model, "KIVRA");
}

TEST(StandardDngHeaderFields, UnreadableClipGivesTheReadersText) {
    quorvex::test::TempDir dir;
    StandardDngHeaderFields fields;
    std::string error;
    EXPECT_FALSE(ReadStandardDngHeaderFields((dir.path() / "missing.qvxc").string(), fields, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
