/*
 * Checks how FileInstanceManager creates, keeps, evicts and replaces decoders, and what a clip
 * entry learns when its decoder first opens. The shared fixture gives the manager a hand-set clock
 * and a counting creator that returns FakeDecoder objects, so evictions and opens can be predicted
 * exactly. The usual path is to add clips, choose a current one, ask for decoders, then see
 * through weak pointers whether the cache still owns them. The last tests work without the
 * fixture: they open a synthetic clip with the real decoder, check the memory estimate, and build
 * managers under changed environment variables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "core/file/file_instance_manager.h"
#include "core/settings/atomic_file_write.h"
#include "tests/support/clip_synth.h"
#include "tests/support/fake_decoder.h"
#include "tests/support/temp_dir.h"

namespace quorvex::core {
namespace {

namespace fs = std::filesystem;
using quorvex::test::FakeDecoder;
using quorvex::test::FakeDecoderConfig;
using quorvex::test::ScopedEnv;
using quorvex::test::TempDir;

class DecoderCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = std::make_unique<FileInstanceManager>();
        manager->setTimeSource([this] { return clock; });
        // The creator reads config and createSucceeds at each call, so a test can change them
        // between two opens. The counter goes up before the failure check, so refused creations
        // count as well.
        manager->setDecoderCreator([this](const std::string& path) -> std::shared_ptr<Decoder> {
            ++creations;
            if (!createSucceeds) return nullptr;
            auto decoder = std::make_shared<FakeDecoder>(config);
            last = decoder;
            return decoder;
        });
    }

    // Expecting index i only works on an empty manager, because addFile returns the position of
    // the new entry. A failed ASSERT leaves this helper, not the calling test.
    void addClips(int n) {
        for (int i = 0; i < n; ++i) {
            std::string error;
            const auto path = dir.writeFile("c" + std::to_string(i) + ".qvxc", "clip");
            ASSERT_EQ(manager->addFile(path.string(), error), i) << error;
        }
    }

    // The decoder for index, held only weakly: it expires once the cache lets go of it.
    std::weak_ptr<Decoder> cachedAt(int32_t index) {
        // Converting to weak_ptr on return drops this strong reference. From then on expired()
        // shows whether the cache still owns the decoder, provided the test holds no shared_ptr of
        // its own.
        auto decoder = manager->getDecoder(index);
        EXPECT_NE(decoder, nullptr) << index;
        return decoder;
    }

    TempDir dir;
    // Moves only when a test assigns it, so two requests can be given the same time to build a
    // tie.
    std::time_t clock = 100;
    FakeDecoderConfig config;
    bool createSucceeds = true;
    int creations = 0;
    // Weak on purpose: a strong pointer here would keep the newest decoder alive and every expiry
    // check on it would fail.
    std::weak_ptr<FakeDecoder> last;
    // Declared last so that it is destroyed first, while the clock, config and counters that its
    // callbacks reach through this still exist.
    std::unique_ptr<FileInstanceManager> manager;
};

TEST_F(DecoderCacheTest, CurrentOnlyDropsThePreviousClipsDecoder) {
    addClips(6);
    EXPECT_EQ(manager->getDecoderCachePolicy(), DecoderCachePolicy::CurrentOnly);
    ASSERT_TRUE(manager->setCurrentFile(2));
    const auto two = cachedAt(2);
    EXPECT_FALSE(two.expired());
    EXPECT_EQ(manager->getDecoder(2), two.lock());  // a hit opens nothing new
    EXPECT_EQ(creations, 1);
    // Changing the current clip is enough to drop the old decoder; nothing asks for clip 5's
    // decoder before the check.
    ASSERT_TRUE(manager->setCurrentFile(5));
    EXPECT_TRUE(two.expired());

    // A decoder for a clip that is not current is handed out but not kept.
    auto held = manager->getDecoder(1);
    ASSERT_NE(held, nullptr);
    std::weak_ptr<Decoder> one = held;
    held.reset();
    EXPECT_TRUE(one.expired());
}

// Walks one manager through None, LRU_Limited and back to None. Clip 0 stays current throughout,
// which is why it outlives entries with newer times.
TEST_F(DecoderCacheTest, NonePolicyKeepsNothingAndLruEvictsLeastRecentlyUsed) {
    addClips(5);
    manager->setDecoderCachePolicy(DecoderCachePolicy::None);
    ASSERT_TRUE(manager->setCurrentFile(0));
    EXPECT_TRUE(cachedAt(0).expired());

    manager->setDecoderCachePolicy(DecoderCachePolicy::LRU_Limited);
    // With room for two, the cache holds clip 0 at time 100 and clip 3 at 101 when clip 4 arrives
    // at 102. Clip 0 is the oldest but current, so clip 3 is evicted.
    manager->setMaxCachedDecoders(2);
    clock = 100;
    const auto zero = cachedAt(0);
    clock = 101;
    const auto three = cachedAt(3);
    clock = 102;
    const auto four = cachedAt(4);
    EXPECT_FALSE(zero.expired());
    EXPECT_TRUE(three.expired());
    EXPECT_FALSE(four.expired());

    // The current clip is never the victim, even when it is the oldest.
    clock = 103;
    // Clips 0 (100), 4 (102) and 1 (103) now compete for two places. Clip 0 is exempt, so clip 4
    // goes.
    const auto one = cachedAt(1);
    EXPECT_FALSE(zero.expired());
    EXPECT_TRUE(four.expired());
    EXPECT_FALSE(one.expired());

    // Equal times: the lowest index goes first.
    manager->setMaxCachedDecoders(3);
    clock = 200;
    const auto two = cachedAt(2);
    // This fourth entry exceeds the limit of three and pushes out clip 1, whose time is 103. Clips
    // 2 and 3 remain, both stamped 200, beside the current clip 0.
    const auto three2 = cachedAt(3);
    clock = 201;
    // Lowering the limit evicts at once, without waiting for the next getDecoder call. Of the two
    // entries at time 200, clip 2 goes before clip 3.
    manager->setMaxCachedDecoders(2);
    EXPECT_TRUE(one.expired());
    EXPECT_TRUE(two.expired());
    EXPECT_FALSE(three2.expired());
    manager->setMaxCachedDecoders(1);
    EXPECT_FALSE(zero.expired());
    EXPECT_TRUE(three2.expired());

    // Switching to None empties the cache, and here even the current clip loses its decoder.
    manager->setDecoderCachePolicy(DecoderCachePolicy::None);
    EXPECT_TRUE(zero.expired());
}

TEST_F(DecoderCacheTest, MaximumIsClampedToOneToTen) {
    manager->setMaxCachedDecoders(0);
    EXPECT_EQ(manager->getMaxCachedDecoders(), 1);
    manager->setMaxCachedDecoders(25);
    EXPECT_EQ(manager->getMaxCachedDecoders(), 10);
}

// Cached decoders must follow their clips when indices shift. Removing clip 1 moves clips 2, 3 and
// 4 down by one, and their decoders have to be found under 1, 2 and 3 without being reopened.
TEST_F(DecoderCacheTest, RemovingAnInstanceRekeysTheCache) {
    addClips(5);
    manager->setDecoderCachePolicy(DecoderCachePolicy::LRU_Limited);
    // Room for all five, so an eviction cannot be mistaken for a rekeying error.
    manager->setMaxCachedDecoders(10);
    std::vector<std::shared_ptr<Decoder>> decoders;
    for (int i = 0; i < 5; ++i) decoders.push_back(manager->getDecoder(i));
    ASSERT_TRUE(manager->setCurrentFile(3));
    const std::weak_ptr<Decoder> removed = decoders[1];
    // Gives up the test's own reference, leaving the cache as the only owner, so that expiry after
    // removeFile proves the cache let go.
    decoders[1].reset();
    manager->removeFile(1);
    EXPECT_TRUE(removed.expired());
    EXPECT_EQ(manager->getCurrentIndex(), 2);
    EXPECT_EQ(manager->getDecoder(0), decoders[0]);
    EXPECT_EQ(manager->getDecoder(1), decoders[2]);
    EXPECT_EQ(manager->getDecoder(2), decoders[3]);
    EXPECT_EQ(manager->getDecoder(3), decoders[4]);
    // Still five creations: the four lookups above were all hits.
    EXPECT_EQ(creations, 5);
}

TEST_F(DecoderCacheTest, FirstOpenTeachesTheEntryFromDecoderAndHeader) {
    addClips(2);
    config.frameCount = 10;
    config.fps = 25.0;
    config.header.colorTemperature = 4300;
    config.header.tint = -3.5f;
    FileInstance* fi = manager->getFileInstance(0);
    // Beyond the end of a ten-frame clip, so the open has to pull it back to the last frame, 9.
    fi->currentFrame = 20;
    ASSERT_NE(manager->getDecoder(0), nullptr);
    EXPECT_EQ(fi->frameCount, 10);
    // The range is inclusive at both ends: ten frames give 0 to 9.
    EXPECT_EQ(fi->range, (MyPoint{0, 9}));
    EXPECT_TRUE(fi->rangeInitialized);
    EXPECT_EQ(fi->currentFrame, 9);
    EXPECT_FLOAT_EQ(fi->recordedFps, 25.0f);
    EXPECT_TRUE(fi->wbTintInitializedFromHeader);
    EXPECT_EQ(fi->uiParams.nWB, 4300);
    EXPECT_EQ(fi->uiParams.fTint, -3.5f);
    EXPECT_TRUE(fi->uiParamsInitialized);

    // A chosen range is clamped into the clip; settled settings are not replaced.
    FileInstance* other = manager->getFileInstance(1);
    other->range = {5, 50};
    other->rangeInitialized = true;
    other->uiParamsInitialized = true;
    ASSERT_NE(manager->getDecoder(1), nullptr);
    EXPECT_EQ(other->range, (MyPoint{5, 9}));
    // 6500 is the value a new entry starts with. The header's 4300 is ignored because
    // uiParamsInitialized was already set.
    EXPECT_EQ(other->uiParams.nWB, 6500);
}

// One header and the entry expected from it. The initialized flag is false only where neither
// header value is accepted.
struct HeaderCase {
    uint16_t temperature;
    float tint;
    int32_t wb;
    float expectedTint;
    bool initialized;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of HeaderCase.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << "temperature=" << c.temperature << " tint=" << c.tint;
}

class HeaderSettingsTest : public DecoderCacheTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderSettingsTest, TakesOnlyPlausibleValues) {
    addClips(1);
    config.header.colorTemperature = GetParam().temperature;
    config.header.tint = GetParam().tint;
    ASSERT_NE(manager->getDecoder(0), nullptr);
    const FileInstance* fi = manager->getFileInstance(0);
    EXPECT_EQ(fi->uiParams.nWB, GetParam().wb);
    EXPECT_EQ(fi->uiParams.fTint, GetParam().expectedTint);
    EXPECT_EQ(fi->uiParamsInitialized, GetParam().initialized);
}

// Temperature and tint are judged separately, and one good value is enough to settle the entry.
// Temperatures from 2000 to 11000 and tints from -16 to 16 pass, bounds included. So 11001 with
// tint 2 keeps 6500 but takes the tint, while 5600 with -16.5 takes the temperature and leaves
// tint at 0.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderSettingsTest,
    ::testing::Values(HeaderCase{1800, 20.0f, 6500, 0.0f, false},
                      HeaderCase{1800, std::numeric_limits<float>::quiet_NaN(), 6500, 0.0f, false},
                      HeaderCase{2000, 16.0f, 2000, 16.0f, true},
                      HeaderCase{11000, -16.0f, 11000, -16.0f, true},
                      HeaderCase{11001, 2.0f, 6500, 2.0f, true},
                      HeaderCase{5600, -16.5f, 5600, 0.0f, true}));

TEST_F(DecoderCacheTest, ImplausibleHeaderIsTriedAgainOnTheNextMiss) {
    addClips(1);
    config.header.colorTemperature = 1800;
    config.header.tint = 20.0f;
    ASSERT_NE(manager->getDecoder(0), nullptr);
    EXPECT_FALSE(manager->getFileInstance(0)->uiParamsInitialized);
    // Makes sure the next request is a miss, since the header is only looked at when a decoder is
    // opened.
    manager->releaseDecoder(0);
    // The tint is still the rejected 20, so the temperature alone settles the entry this time.
    config.header.colorTemperature = 3200;
    ASSERT_NE(manager->getDecoder(0), nullptr);
    EXPECT_EQ(manager->getFileInstance(0)->uiParams.nWB, 3200);
    EXPECT_TRUE(manager->getFileInstance(0)->uiParamsInitialized);
}

TEST_F(DecoderCacheTest, FirstOpenOfAFreshEntrySavesTheLibraryOnce) {
    const auto configDir = dir / "config";
    manager->setConfigDir(configDir.string());
    addClips(1);
    int writes = 0;
    // Installed after addClips so that writes made while adding are not counted. Returning false
    // lets the write go ahead, as the file check at the end confirms.
    SetAtomicWriteInterruptForTesting([&](const fs::path&) {
        ++writes;
        return false;
    });
    ASSERT_TRUE(manager->setCurrentFile(0));
    ASSERT_NE(manager->getDecoder(0), nullptr);
    ASSERT_NE(manager->getDecoder(0), nullptr);  // a hit with nothing new saves nothing
    // The hook holds a reference to the local counter, so it is cleared before the counter goes
    // away.
    SetAtomicWriteInterruptForTesting({});
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(fs::exists(configDir / "file_instances_v2.json"));
}

TEST_F(DecoderCacheTest, StaleEntriesAreReplaced) {
    addClips(2);
    ASSERT_TRUE(manager->setCurrentFile(0));
    // Holding first keeps its address in use, so the replacement cannot land on the same address
    // and compare equal by chance.
    auto first = manager->getDecoder(0);
    last.lock()->setLastDecodeFailureReason(kDecodeFailureSourceInaccessible);
    auto second = manager->getDecoder(0);
    EXPECT_NE(first, second);
    EXPECT_EQ(creations, 2);

    last.lock()->setLastDecodeFailureReason(kDecodeFailureEndOfClip);  // not stale
    EXPECT_EQ(manager->getDecoder(0), second);

    fs::remove(dir / "c0.qvxc");
    EXPECT_NE(manager->getDecoder(0), second);  // opens afresh (the fake needs no file)
    EXPECT_EQ(creations, 3);
}

// Clip 0 is current, so a decoder wrongly kept by one failing step would be returned in the next
// and break its null check.
TEST_F(DecoderCacheTest, FailuresReturnNoneAndCacheNothing) {
    addClips(1);
    ASSERT_TRUE(manager->setCurrentFile(0));
    EXPECT_EQ(manager->getDecoder(-1), nullptr);
    EXPECT_EQ(manager->getDecoder(1), nullptr);

    createSucceeds = false;
    EXPECT_EQ(manager->getDecoder(0), nullptr);
    createSucceeds = true;

    config.openSucceeds = false;
    EXPECT_EQ(manager->getDecoder(0), nullptr);
    EXPECT_EQ(manager->getFileInstance(0)->frameCount, 0);

    config.openSucceeds = true;
    // openSucceeds is true again, which leaves the exception as the only cause of failure.
    config.throwOnOpen = true;
    EXPECT_NO_THROW(EXPECT_EQ(manager->getDecoder(0), nullptr));

    manager->setDecoderCreator([](const std::string&) -> std::shared_ptr<Decoder> {
        throw std::runtime_error("factory failure");
    });
    EXPECT_NO_THROW(EXPECT_EQ(manager->getDecoder(0), nullptr));
}

TEST_F(DecoderCacheTest, ReleaseByPath) {
    addClips(2);
    ASSERT_TRUE(manager->setCurrentFile(1));
    const auto one = cachedAt(1);
    // Neither an empty path nor the path of another clip may touch the cached decoder.
    manager->releaseDecoderByPath("");
    manager->releaseDecoderByPath((dir / "c0.qvxc").string());
    EXPECT_FALSE(one.expired());
    manager->releaseDecoderByPath((dir / "c1.qvxc").string());
    EXPECT_TRUE(one.expired());
}

// The real factory and decoder behind the cache, on a small synthetic clip.
TEST(DecoderCacheRealClipTest, OpensAndLearnsFromAClip) {
    TempDir dir;
    CINEMADNG_HEADER header = quorvex::test::syntheticClipHeader(64, 32);
    header.colorTemperature = 4300;
    header.tint = 2.0f;
    const auto path = dir / "real.qvxc";
    ASSERT_EQ(quorvex::test::writeSyntheticClip(path, header, 3).size(), 3u);

    FileInstanceManager manager;
    std::string error;
    ASSERT_EQ(manager.addFile(path.string(), error), 0) << error;
    ASSERT_TRUE(manager.setCurrentFile(0));
    const auto decoder = manager.getDecoder(0);
    ASSERT_NE(decoder, nullptr);
    const FileInstance* fi = manager.getFileInstance(0);
    EXPECT_EQ(fi->frameCount, 3);
    EXPECT_EQ(fi->range, (MyPoint{0, 2}));
    EXPECT_GT(fi->recordedFps, 0.0f);
    EXPECT_EQ(fi->uiParams.nWB, 4300);
    EXPECT_EQ(fi->uiParams.fTint, 2.0f);
    // The clip is current, so the second request must return the same object.
    EXPECT_EQ(manager.getDecoder(0), decoder);
}

TEST(DecoderMemoryEstimateTest, FollowsFrameSize) {
    EXPECT_EQ(FileInstanceManager::estimateDecoderMemory(nullptr), 0u);
    FakeDecoderConfig config;
    config.width = 4096;
    config.height = 2160;
    EXPECT_EQ(FileInstanceManager::estimateDecoderMemory(std::make_shared<FakeDecoder>(config)), 188u);
    config.width = 64;
    config.height = 32;
    // The first frame has 4320 times as many pixels, yet the estimate only falls from 188 to 100,
    // so it does not shrink in proportion to the frame.
    EXPECT_EQ(FileInstanceManager::estimateDecoderMemory(std::make_shared<FakeDecoder>(config)), 100u);
}

// A null size or policy means that the variable is unset for that case.
struct EnvCase {
    const char* size;
    const char* policy;
    int32_t expectedSize;
    DecoderCachePolicy expectedPolicy;
};

// Streaming a null char pointer is undefined behaviour, hence the substitute text.
void PrintTo(const EnvCase& c, std::ostream* os) {
    *os << "size=" << (c.size ? c.size : "(unset)") << " policy=" << (c.policy ? c.policy : "(unset)");
}

class DecoderCacheEnvTest : public ::testing::TestWithParam<EnvCase> {};

TEST_P(DecoderCacheEnvTest, ConstructorReadsTheEnvironment) {
    // Both variables must be in place before the manager is built, because its constructor is what
    // reads them.
    ScopedEnv size("QUORVEX_DECODER_CACHE_SIZE", GetParam().size);
    ScopedEnv policy("QUORVEX_DECODER_CACHE_POLICY", GetParam().policy);
    FileInstanceManager manager;
    EXPECT_EQ(manager.getMaxCachedDecoders(), GetParam().expectedSize);
    EXPECT_EQ(manager.getDecoderCachePolicy(), GetParam().expectedPolicy);
}

// Sizes outside 1 to 10 fall back to the default 3 instead of being clamped as in
// setMaxCachedDecoders: "11" gives 3, not 10. Parsing accepts leading space, a plus sign and
// trailing text, so "7xyz" gives 7. Policy names ignore case, and an unknown one such as
// "lru_limited" gives CurrentOnly.
INSTANTIATE_TEST_SUITE_P(
    Values, DecoderCacheEnvTest,
    ::testing::Values(EnvCase{nullptr, nullptr, 3, DecoderCachePolicy::CurrentOnly},
                      EnvCase{"0", "none", 3, DecoderCachePolicy::None},
                      EnvCase{"11", "NONE", 3, DecoderCachePolicy::None},
                      EnvCase{"abc", "lru", 3, DecoderCachePolicy::LRU_Limited},
                      EnvCase{"7xyz", "Lru", 7, DecoderCachePolicy::LRU_Limited},
                      EnvCase{" +4", "CurrentOnly", 4, DecoderCachePolicy::CurrentOnly},
                      EnvCase{"-2", "lru_limited", 3, DecoderCachePolicy::CurrentOnly},
                      EnvCase{"10", "", 10, DecoderCachePolicy::CurrentOnly}));

}  // namespace
}  // namespace quorvex::core
