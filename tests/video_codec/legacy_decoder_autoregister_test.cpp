// A program that links the autoregister objects gets the legacy back end from the factory when
// QUORVEX_USE_LEGACY_QVXC=1 (set for this test program), without registering anything itself.
#include <gtest/gtest.h>

#include "core/decoder/decoder_factory.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

TEST(LegacyDecoderAutoregister, FactoryHandsOutTheLibraryAdapter) {
    EXPECT_TRUE(quorvex::core::hasLegacyQvxcDecoderFactory());
    quorvex::test::TempDir dir;
    const auto expected = quorvex::test::writeSyntheticClip(dir / "c.qvxc", 48, 16, 2);
    auto decoder = quorvex::core::CreateDecoderForSource((dir / "c.qvxc").string());
    auto* clip = dynamic_cast<quorvex::core::QvxcDecoderBase*>(decoder.get());
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->backendName(), "legacy");
    ASSERT_TRUE(decoder->open((dir / "c.qvxc").string()));
    quorvex::core::RawFrame frame;
    for (const auto& plane : expected) {
        ASSERT_TRUE(decoder->decodeNextFrame(frame));
        EXPECT_EQ(*frame.data, plane);
    }
    EXPECT_FALSE(decoder->decodeNextFrame(frame));
    EXPECT_EQ(clip->getLastDecodeFailureReason(), quorvex::core::kDecodeFailureEndOfClip);
}
