/*
 * Checks how a path becomes a decoder. The path is first classified by file kind and extension,
 * and then a factory picks the backend from an environment variable and from whether a legacy
 * factory is registered. That registration is shared by the whole process, so the test that sets
 * it clears it again. The factory returns an unopened decoder, and the caller has to open it
 * before frame counts mean anything.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/decoder/decoder_factory.h"
#include "core/decoder/qvxc_rebuilt_decoder_adapter.h"
#include "core/decoder/source_type.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace quorvex::core {
namespace {

using quorvex::test::ScopedEnv;
using quorvex::test::TempDir;

TEST(SourceType, ClassifiesOnlyRegularQvxcFiles) {
    TempDir dir;
    // The name alone would qualify, so this entry shows that a folder is turned down whatever its
    // extension.
    std::filesystem::create_directory(dir / "folder.qvxc");
    dir.writeFile("upper.QVXC", "x");
    dir.writeFile("mixed.QvXc", "x");
    dir.writeFile("clip.qvxc", "x");
    dir.writeFile("clip.qvxc.bak", "x");
    dir.writeFile("clip.mov", "x");
    // std::filesystem treats a leading dot as part of the name, so this file has no extension and
    // is not a clip.
    dir.writeFile(".qvxc", "x");
    dir.writeFile("clipqvxc", "x");
    // Links are followed: the type of the target decides, and the extension comes from the link's
    // own name.
    std::filesystem::create_symlink(dir / "clip.qvxc", dir / "link.qvxc");
    struct Case { std::string path; SourceType want; };
    for (const Case& c : {Case{"", SourceType::Unsupported},
                          Case{(dir / "missing.qvxc").string(), SourceType::Unsupported},
                          Case{(dir / "folder.qvxc").string(), SourceType::Unsupported},
                          Case{(dir / "upper.QVXC").string(), SourceType::Qvxc},
                          Case{(dir / "mixed.QvXc").string(), SourceType::Qvxc},
                          Case{(dir / "clip.qvxc").string(), SourceType::Qvxc},
                          Case{(dir / "link.qvxc").string(), SourceType::Qvxc},
                          Case{(dir / "clip.qvxc.bak").string(), SourceType::Unsupported},
                          Case{(dir / "clip.mov").string(), SourceType::Unsupported},
                          Case{(dir / "clipqvxc").string(), SourceType::Unsupported},
                          Case{(dir / ".qvxc").string(), SourceType::Unsupported},
                          Case{"/dev/null", SourceType::Unsupported}}) {
        EXPECT_EQ(ClassifySourcePath(c.path), c.want) << c.path;
        // The yes-or-no query has to agree with the classification for each path, so the two
        // cannot drift apart.
        EXPECT_EQ(IsSupportedSourcePath(c.path), c.want != SourceType::Unsupported) << c.path;
    }
    EXPECT_FALSE(IsDngSource(SourceType::Qvxc));
    EXPECT_FALSE(IsDngSource(SourceType::Unsupported));
    EXPECT_TRUE(IsDngSource(SourceType::Dng));
    EXPECT_TRUE(IsDngSource(SourceType::DngSequence));
}

// Stands in for the codec library's adapter, which registers itself the same way.
class FakeLegacyDecoder final : public QvxcDecoderBase {
public:
    // Only backendName() matters to these tests; the other overrides return inert values because
    // the base class requires them.
    bool open(const std::string&) override { return false; }
    void close() override {}
    bool decodeNextFrame(RawFrame&) override { return false; }
    bool seek(long long) override { return false; }
    int getWidth() const override { return 0; }
    int getHeight() const override { return 0; }
    int getBitDepth() const override { return 10; }
    long long getFrameCount() const override { return 0; }
    double getFPS() const override { return 24; }
    bool hasAudio() const override { return false; }
    CINEMADNG_HEADER getHeader() const override { return {}; }
    const std::string& getFilePath() const override { return path_; }
    const char* backendName() const override { return "legacy"; }
    int getLastDecodeFailureReason() const override { return 0; }
    void clearLastDecodeFailureReason() override {}

private:
    std::string path_;
};

// The cast gives null for an empty pointer as well as for a decoder of another family, so a failed
// creation reads as "none" and does not crash the comparison.
const char* backendOf(const std::shared_ptr<Decoder>& decoder) {
    auto* base = dynamic_cast<QvxcDecoderBase*>(decoder.get());
    return base != nullptr ? base->backendName() : "none";
}

TEST(DecoderFactory, PicksTheBackendFromTheEnvironment) {
    TempDir dir;
    const auto path = (dir / "clip.qvxc").string();
    ASSERT_EQ(quorvex::test::writeSyntheticClip(path, 16, 8, 1).size(), 1u);
    // Both a missing file and a folder yield a null decoder, so callers must test the result
    // before using it.
    EXPECT_FALSE(CreateDecoderForSource((dir / "missing.qvxc").string()));
    EXPECT_FALSE(CreateDecoderForSource(dir.path().string()));

    setLegacyQvxcDecoderFactory([] { return std::make_shared<FakeLegacyDecoder>(); });
    struct Case { const char* value; const char* want; };
    // Only a positive number selects the legacy backend. Unset, 0, -3 and text that is not a
    // number keep the rebuilt one.
    for (const Case& c : {Case{nullptr, "rebuilt"}, Case{"0", "rebuilt"}, Case{"abc", "rebuilt"},
                          Case{"-3", "rebuilt"}, Case{"1", "legacy"}, Case{"12", "legacy"}}) {
        // Scoped to one iteration, so no value leaks into the next case.
        ScopedEnv env("QUORVEX_USE_LEGACY_QVXC", c.value);
        EXPECT_STREQ(backendOf(CreateDecoderForSource(path)), c.want) << (c.value ? c.value : "unset");
    }
    // An empty function removes the registration; otherwise later tests in this process could
    // still receive the fake.
    setLegacyQvxcDecoderFactory({});
    EXPECT_FALSE(hasLegacyQvxcDecoderFactory());
    {
        // Without the codec library the request falls back to the rebuilt decoder.
        ScopedEnv env("QUORVEX_USE_LEGACY_QVXC", "1");
        EXPECT_STREQ(backendOf(CreateDecoderForSource(path)), "rebuilt");
    }
    auto decoder = CreateDecoderForSource(path);
    ASSERT_TRUE(decoder);
    // Creating a decoder does not read the clip: the count is 0 until open() succeeds and then
    // shows the one frame written above.
    EXPECT_EQ(decoder->getFrameCount(), 0);  // unopened
    ASSERT_TRUE(decoder->open(path));
    EXPECT_EQ(decoder->getFrameCount(), 1);
}

}  // namespace
}  // namespace quorvex::core
