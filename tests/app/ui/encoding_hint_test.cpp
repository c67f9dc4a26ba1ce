/*
 * Checks the encoding hint lines of the export settings against a table of formats, sizes and
 * frame rates, and the bitrate estimates behind them as exact numbers. For each case the expected
 * list is assembled from tier texts, a level line and optional notes, then compared as a whole, so
 * wording, order and number of lines all count. A second test spells one result out in full and
 * covers the formats without hints and the extreme sizes.
 */
#include "app/ui/dialogs/encoding_hint.h"

#include <gtest/gtest.h>

using quorvex::app::FormatType;
using quorvex::app::ui::BuildEncodingHintLines;
using quorvex::app::ui::EncodingLimitsFor;
using quorvex::app::ui::EstimateTierBitrate;

namespace {

const QString kLimitNote = QStringLiteral(
    "Some quality tiers share the codec bitrate limit; duplicate tiers are disabled.");
const QString kCompatibilityNote = QStringLiteral(
    "H.264 Level 6.1+ may have limited player compatibility at high frame rates; "
    "H.265 is recommended.");
const QString kAbove4kNote = QStringLiteral(
    "Above 4K (4096x2304), H.264 supports High profile only; High was selected automatically.");

// One row of the table. The three flags say which optional notes must appear; a note that appears
// with its flag unset fails the comparison too.
struct HintCase {
    const char* name;
    FormatType format;
    int width;
    int height;
    double fps;
    // The four tiers as shown after the approximation sign.
    const char* tiers[4];
    const char* levelLine;
    // A single clamped tier is enough: 4608 x 3072 at 75 fps caps only Very High, yet the note is
    // expected.
    bool limitNote;
    bool compatibilityNote;
    bool above4kNote;
};

TEST(EncodingHint, LinesNameEveryTierTheLevelAndTheLimits) {
    // The lowest level the table expects, even for 720p at 24 fps.
    const char* const level52 = "H.264 Level 5.2 \u00B7 max 240 Mbps";
    // Both cases with this level come to 4,147,200 macroblocks per second: 256 x 135 x 120 for
    // 4096 x 2160, and 288 x 192 x 75 for 4608 x 3072.
    const char* const level60 = "H.264 Level 6.0 \u00B7 max 240 Mbps";
    const char* const h265 = "H.265 \u00B7 max 240 Mbps";
    // clang-format off
    const HintCase cases[] = {
        {"H.264 UHD 24", FormatType::H264, 3840, 2160, 24,
         {"79 Mbps", "68 Mbps", "56 Mbps", "41 Mbps"}, level52, false, false, false},
        // 12,103,188 bit/s for Small File lies above the floor.
        {"H.264 HD 24", FormatType::H264, 1920, 1080, 24,
         {"22 Mbps", "19 Mbps", "16 Mbps", "12 Mbps"}, level52, false, false, false},
        {"H.264 720p 24", FormatType::H264, 1280, 720, 24,
         {"12 Mbps (floor)", "12 Mbps (floor)", "12 Mbps (floor)", "12 Mbps (floor)"}, level52,
         true, false, false},
        // 2,073,600 macroblocks per second: still level 5.2.
        {"H.264 DCI 4K 60", FormatType::H264, 4096, 2160, 60,
         {"133 Mbps", "114 Mbps", "95 Mbps", "70 Mbps"}, level52, false, false, false},
        {"H.264 DCI 4K 120", FormatType::H264, 4096, 2160, 120,
         {"198 Mbps", "170 Mbps", "143 Mbps", "106 Mbps"}, level60, false, false, false},
        {"H.264 4608 75", FormatType::H264, 4608, 3072, 75,
         {"240 Mbps (capped)", "215 Mbps", "181 Mbps", "135 Mbps"}, level60, true, false, true},
        {"H.264 4608 120", FormatType::H264, 4608, 3072, 120,
         {"316 Mbps", "272 Mbps", "229 Mbps", "170 Mbps"},
         "H.264 Level 6.1 \u00B7 max 480 Mbps", false, true, true},
        {"H.264 4608 240", FormatType::H264, 4608, 3072, 240,
         {"447 Mbps", "385 Mbps", "323 Mbps", "241 Mbps"},
         "H.264 Level 6.2 \u00B7 max 800 Mbps", false, true, true},
        {"H.265 UHD 24", FormatType::H265, 3840, 2160, 24,
         {"49 Mbps", "41 Mbps", "33 Mbps", "28 Mbps"}, h265, false, false, false},
        {"H.265 720p 24", FormatType::H265, 1280, 720, 24,
         {"8 Mbps (floor)", "8 Mbps (floor)", "8 Mbps (floor)", "8 Mbps (floor)"}, h265, true,
         false, false},
    };
    // clang-format on
    const char* const names[] = {"Very High", "High", "Medium", "Small File"};
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList tiers;
        // The position in the names is also the tier index that EstimateTierBitrate takes, so 3
        // means Small File.
        for (int i = 0; i < 4; ++i)
            tiers << QStringLiteral("%1 \u2248%2")
                         .arg(QLatin1String(names[i]), QLatin1String(c.tiers[i]));
        QStringList expected{QStringLiteral("Target bitrate: ") +
                             tiers.join(QStringLiteral("  \u00B7  "))};
        // The limit note stands before the level line, the other two after it. 4608 x 3072 at 75
        // fps thus gives four lines: bitrates, limit note, level, above 4K.
        if (c.limitNote) expected << kLimitNote;
        // The level lines contain a middle dot outside ASCII, so they are decoded as UTF-8; the
        // tier texts are plain ASCII and can go through QLatin1String.
        expected << QString::fromUtf8(c.levelLine);
        if (c.compatibilityNote) expected << kCompatibilityNote;
        if (c.above4kNote) expected << kAbove4kNote;
        EXPECT_EQ(BuildEncodingHintLines(c.format, c.width, c.height, c.fps), expected);
    }
}

TEST(EncodingHint, UhdAt24ReadsExactlyOtherFormatsHaveNoneAndEstimatesAreWholeBits) {
    // Written out literally, so that a mistake in how the table test assembles its expected text
    // cannot hide a wrong line.
    const QStringList lines = BuildEncodingHintLines(FormatType::H264, 3840, 2160, 24.0);
    EXPECT_EQ(lines,
              QStringList({QString::fromUtf8("Target bitrate: Very High ≈79 Mbps  ·  High ≈68 "
                                             "Mbps  ·  Medium ≈56 Mbps  ·  Small File ≈41 Mbps"),
                           QString::fromUtf8("H.264 Level 5.2 · max 240 Mbps")}));
    // Formats other than H.264 and H.265 yield an empty list, not a list with blank lines.
    for (const FormatType format : {FormatType::ProRes, FormatType::Raw, FormatType::Qvxc})
        EXPECT_TRUE(BuildEncodingHintLines(format, 3840, 2160, 24.0).isEmpty());

    // The exact figure behind the "12" that is not a floor.
    EXPECT_EQ(EstimateTierBitrate(FormatType::H264, 3, 1920, 1080, 24.0), 12103188);
    // A size of 0 counts as 1 pixel: the floor.
    EXPECT_EQ(EstimateTierBitrate(FormatType::H264, 0, 0, 0, 24.0), 12000000);
    // H.265 has its own, lower floor, the 8 Mbps shown for 720p in the table.
    EXPECT_EQ(EstimateTierBitrate(FormatType::H265, 0, 0, 0, 24.0), 8000000);
    // The other end of the range: the estimate stops at exactly the 240 Mbps that the H.265 line
    // names as maximum.
    EXPECT_EQ(EstimateTierBitrate(FormatType::H265, 0, 8192, 4320, 120.0), 240000000);
    EXPECT_EQ(EncodingLimitsFor(FormatType::H265, 8192, 4320, 120.0).h264Level, QString());
}

}  // namespace
