/*
 * Builds calibration archives in memory as zip files of npy arrays, changes chosen entries, and
 * checks either the parsed values or the exact error text. Values are read through
 * parseCalibrationArchive, which takes bytes; failures go through
 * CalibrationRawCorrector::loadCalibrationFile, which takes a path, so those archives are first
 * written to a temporary directory. Entry names carry the group, the channel and the term, and
 * that is how a test picks the array to change. Later tests cover whole-file failures, a failed
 * reload that must keep the earlier calibration, and the seed archives of the fuzzer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/raw/calibration_file_reader.h"
#include "core/raw/calibration_raw_corrector.h"
#include "tests/support/calibration_archive.h"
#include "tests/support/temp_dir.h"

namespace quorvex::core {
namespace {

using test::Bytes;
using test::CalibrationSpec;
using test::ZipEntry;

class CalibrationLoaderTest : public ::testing::Test {
protected:
    // Calls with the default name share one path, so a test that needs two files at once has to
    // name them.
    std::string write(const Bytes& bytes, const std::string& name = "calibration.bin") {
        const std::string path = (dir_ / name).string();
        test::writeBytes(path, bytes);
        return path;
    }

    std::string write(const std::vector<ZipEntry>& entries) { return write(test::buildZip(entries)); }

    // The message of a failed load ("ok" when it loads).
    std::string loadError(const std::string& path) {
        // A new corrector for each call keeps an earlier calibration out of the result. The
        // initial text shows up in the comparison if a load fails without setting a message.
        CalibrationRawCorrector corrector;
        std::string error = "untouched";
        if (corrector.loadCalibrationFile(path, &error)) return "ok";
        return error;
    }

    // googletest creates a fixture object per test, so each test gets its own directory.
    test::TempDir dir_;
};

const std::string kHalf = "corr_v12__0__half.npy";

TEST_F(CalibrationLoaderTest, LoadsGroupsWithTheirCoefficients) {
    CalibrationSpec spec;
    spec.channelWidth = 6;
    spec.channelHeight = 10;
    spec.half = 5;
    spec.groups = {0, 3};
    // The value spells out its own position: group 3, channel 1, term 5, column 5 gives 3000 + 100
    // + 50 + 5 = 3155. A swapped channel, term or column therefore shows in the number.
    spec.coefficient = [](int group, int channel, int term, int column) {
        return group * 1000 + channel * 100 + term * 10 + column;
    };
    spec.mu = [](int group, int channel) { return 60.0 + group + channel / 4.0; };
    std::vector<ZipEntry> entries = test::calibrationEntries(spec);
    // Stored entries load too, and unknown names are ignored.
    test::findEntry(entries, "corr_v12__3__R__c2b.npy").method = 0;
    ZipEntry other;
    other.name = "notes.txt";
    other.data = {'h', 'i'};
    entries.push_back(other);
    const std::string path = write(entries);

    CalibrationRawCorrector corrector;
    // A successful load has to clear text left over from before.
    std::string error = "stale";
    ASSERT_TRUE(corrector.loadCalibrationFile(path, &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(corrector.calibrationPath(), path);
    EXPECT_EQ(corrector.calibrationIsoGroups(), "group 0 (ISO 400), group 3 (ISO 1250)");

    // Both temporaries live until the end of the full expression, so the pointer stays valid
    // during the call. The size comes from a second build of the same entries.
    const CalibrationData data = parseCalibrationArchive(test::buildZip(entries).data(), test::buildZip(entries).size());
    EXPECT_EQ(data.ch_w, 6);
    EXPECT_EQ(data.ch_h, 10);
    EXPECT_EQ(data.half, 5);
    ASSERT_EQ(data.groups.size(), 2u);
    // Channels are indexed G1, R, B, G2, so 1 is R and 3 is G2. Terms run c0t, c0b, c1t, c1b, c2t,
    // c2b, which makes c1b term 3 and the last check 0 + 300 + 30 + 0 = 330.
    const CalibrationCoeffSet& r3 = data.groups.at(3)[1];
    EXPECT_EQ(r3.c0t[2], 3102);
    EXPECT_EQ(r3.c2b[5], 3155);
    EXPECT_DOUBLE_EQ(r3.mu, 63.25);
    EXPECT_EQ(data.groups.at(0)[3].c1b[0], 330);
}

TEST_F(CalibrationLoaderTest, AcceptedArrayVariants) {
    CalibrationSpec spec;
    spec.groups = {2};
    std::vector<ZipEntry> entries = test::calibrationEntries(spec);
    const std::vector<double> eight(8, 1.5);
    // Only the element count matters for a vector, so one row of eight is as good as eight
    // elements.
    test::findEntry(entries, "corr_v12__2__G1__c0t.npy").data = test::npyFloat64(eight, "(1, 8)");
    test::findEntry(entries, "corr_v12__2__G1__c0b.npy").data = test::npyFloat64(eight, "(8,)", "|f8");
    // A one-element array passes as a scalar, and so does the unsigned type.
    test::findEntry(entries, "corr_v12__2__half.npy").data = test::npyInt64Scalar(4, "(1,)", "<u8");
    // mu_d may hold several values; the first one is used.
    test::findEntry(entries, "corr_v12__2__G2__mu_d.npy").data = test::npyFloat64({70.0, 1.0, 2.0});
    // A stored entry whose uncompressed-size field disagrees: only the CRC counts.
    ZipEntry& stored = test::findEntry(entries, "corr_v12__2__B__c1t.npy");
    stored.method = 0;
    stored.uncompressedSize = 3;
    const Bytes archive = test::buildZip(entries);
    const CalibrationData data = parseCalibrationArchive(archive.data(), archive.size());
    ASSERT_EQ(data.groups.count(2), 1u);
    EXPECT_EQ(data.half, 4);
    EXPECT_EQ(data.ch_w, 8);
    EXPECT_EQ(data.groups.at(2)[0].c0t, eight);
    EXPECT_DOUBLE_EQ(data.groups.at(2)[3].mu, 70.0);
    EXPECT_EQ(loadError(write(archive)), "ok");
}

TEST_F(CalibrationLoaderTest, HalfAndHeightComeFromTheFirstNonZeroGroup) {
    CalibrationSpec spec;
    spec.groups = {0, 1, 4};
    std::vector<ZipEntry> entries = test::calibrationEntries(spec);
    // Half and height are chosen separately. Group 0 has half 0, so group 1 supplies 3 and the 2
    // of group 4 is ignored. The height of group 0 is already 8, so the 20 and the 5 further on
    // are not used, and the disagreement is no error.
    test::findEntry(entries, "corr_v12__0__half.npy").data = test::npyInt64Scalar(0);
    test::findEntry(entries, "corr_v12__1__half.npy").data = test::npyInt64Scalar(3);
    test::findEntry(entries, "corr_v12__4__half.npy").data = test::npyInt64Scalar(2);
    test::findEntry(entries, "corr_v12__1__ch_h.npy").data = test::npyInt64Scalar(20);
    // Low 32 bits of a 64-bit scalar, as a signed int.
    test::findEntry(entries, "corr_v12__4__ch_h.npy").data = test::npyInt64Scalar(0x100000005LL);
    const Bytes archive = test::buildZip(entries);
    const CalibrationData data = parseCalibrationArchive(archive.data(), archive.size());
    EXPECT_EQ(data.half, 3);
    EXPECT_EQ(data.ch_h, 8);
}

TEST_F(CalibrationLoaderTest, EachMalformedArchiveGivesItsMessage) {
    // Each damage function edits a healthy set of entries in place, and the message has to match
    // in full.
    struct Case {
        const char* name;
        std::function<void(std::vector<ZipEntry>&)> damage;
        std::string message;
    };
    // The returned lambda outlives this call's parameters, so it keeps copies of the name and the
    // data.
    auto replace = [](const std::string& name, Bytes data) {
        return [name, data](std::vector<ZipEntry>& entries) { test::findEntry(entries, name).data = data; };
    };
    const std::string g1c0t = "corr_v12__0__G1__c0t";
    // Some numbers sit on exact limits. The v2 header stops after 11 bytes, one short of the end
    // of its four-byte length field. 4294967296 * 4294967297 does not fit in 64 bits.
    // 2305843009213693953 is 2^61 + 1, and times 8 it wraps to 8, which the 64 bytes present would
    // satisfy if the product were not checked. The crc case relies on entry 0 being kHalf.
    const std::vector<Case> cases = {
        {"data descriptor flag", [](auto& e) { e[0].flags = 0x0008; }, "zip data descriptor is unsupported"},
        {"method 12", [](auto& e) { e[3].method = 12; e[3].payload = e[3].data; }, "unsupported zip compression method"},
        {"crc", [](auto& e) { e[0].crc = 1234; }, "zip crc mismatch for " + kHalf},
        {"deflate", [](auto& e) { e[5].payload = Bytes{0x07}; }, "reserved deflate block type"},
        {"declared size over the cap", [](auto& e) { e[2].uncompressedSize = 0x7FFFFFFFu; }, "zip entry too large"},
        {"missing mu_d", [](auto& e) { test::removeEntry(e, "corr_v12__0__G2__mu_d.npy"); },
         "missing calibration key corr_v12__0__G2__mu_d"},
        {"missing ch_h", [](auto& e) { test::removeEntry(e, "corr_v12__0__ch_h.npy"); },
         "missing calibration key corr_v12__0__ch_h"},
        {"npy magic", replace(kHalf, {'h', 'e', 'l', 'l', 'o'}), "invalid npy magic"},
        {"npy v2 header", replace(kHalf, {0x93, 'N', 'U', 'M', 'P', 'Y', 2, 0, 0, 0, 0}), "truncated npy header"},
        {"npy header length", replace(kHalf, {0x93, 'N', 'U', 'M', 'P', 'Y', 1, 0, 200, 0, '{'}), "truncated npy payload"},
        {"fortran", replace(g1c0t + ".npy", test::npyBytes("<f8", "(8,)", Bytes(64, 0), 1, true)),
         "fortran npy arrays are unsupported"},
        {"scalar of no elements", replace(kHalf, test::npyBytes("<i8", "(0,)", {})), "empty scalar for corr_v12__0__half"},
        {"int32 scalar", replace(kHalf, test::npyBytes("<i4", "()", {4, 0, 0, 0})),
         "unsupported integer scalar type for corr_v12__0__half"},
        {"short scalar", replace("corr_v12__0__ch_h.npy", test::npyBytes("<i8", "()", {8, 0, 0, 0})),
         "truncated npy data for corr_v12__0__ch_h"},
        {"big-endian vector", replace(g1c0t + ".npy", test::npyFloat64(std::vector<double>(8), "", ">f8")),
         "expected float64 for " + g1c0t},
        {"float32 vector", replace(g1c0t + ".npy", test::npyBytes("<f4", "(8,)", Bytes(32, 0))),
         "expected float64 for " + g1c0t},
        {"short vector payload", replace("corr_v12__0__R__c1b.npy", test::npyBytes("<f8", "(9,)", Bytes(64, 0))),
         "truncated npy data for corr_v12__0__R__c1b"},
        {"huge element count", replace("corr_v12__0__R__c1b.npy", test::npyBytes("<f8", "(4294967296, 4294967297)", {})),
         "invalid npy shape"},
        {"count times 8 wraps", replace("corr_v12__0__R__c1b.npy", test::npyBytes("<f8", "(2305843009213693953,)", Bytes(64, 0))),
         "truncated npy data for corr_v12__0__R__c1b"},
        {"shape piece not a number", replace(g1c0t + ".npy", test::npyBytes("<f8", "(8x,)", Bytes(64, 0))), "stoull"},
        {"empty vector", replace("corr_v12__0__B__c2b.npy", test::npyFloat64({})), "empty calibration coefficients"},
        {"empty mu_d", replace("corr_v12__0__R__mu_d.npy", test::npyFloat64({})), "empty calibration coefficients"},
        {"short vector in a channel", replace("corr_v12__0__G1__c1t.npy", test::npyFloat64(std::vector<double>(7))),
         "inconsistent calibration width"},
        {"channel narrower than the previous",
         [](auto& e) {
             // All six vectors of B shrink together, so the channel agrees with itself and only
             // the comparison with the previous channel can fail.
             for (const char* t : {"c0t", "c0b", "c1t", "c1b", "c2t", "c2b"}) {
                 test::findEntry(e, std::string("corr_v12__0__B__") + t + ".npy").data =
                     test::npyFloat64(std::vector<double>(6));
             }
         },
         "inconsistent calibration width"},
        {"entries in a folder", [](auto& e) { for (auto& x : e) x.name = "calib/" + x.name; },
         "no corr_v12 iso groups found"},
    };
    for (const Case& c : cases) {
        // Fresh entries for each case, so damage does not add up and only one fault can produce
        // the message.
        std::vector<ZipEntry> entries = test::calibrationEntries(CalibrationSpec{});
        c.damage(entries);
        EXPECT_EQ(loadError(write(entries)), c.message) << c.name;
    }
}

TEST_F(CalibrationLoaderTest, FileLevelFailures) {
    // The end of the message is the system's own text for a missing file.
    EXPECT_EQ(loadError((dir_ / "missing.bin").string()),
              "failed to open calibration file " + (dir_ / "missing.bin").string() + ": No such file or directory");
    EXPECT_EQ(loadError(write(Bytes{})), "empty calibration file");
    EXPECT_EQ(loadError(write(Bytes(20, 'P'))), "no calibration entries found");

    const Bytes archive = test::buildZip(test::calibrationEntries(CalibrationSpec{}));
    Bytes prefixed = archive;
    prefixed.insert(prefixed.begin(), 100, 0);  // a self-extracting stub before the first local header
    EXPECT_EQ(loadError(write(prefixed)), "no calibration entries found");
    // A zip local header takes 30 bytes and the first name 21, so a cut at 50 ends one byte before
    // the name does.
    EXPECT_EQ(loadError(write(Bytes(archive.begin(), archive.begin() + 50))), "truncated zip entry");

    // Different widths in two groups.
    CalibrationSpec wide;
    // Each group is consistent in itself, 8 columns against 10, so this reaches the check between
    // groups, which has its own message.
    wide.groups = {1};
    wide.channelWidth = 10;
    std::vector<ZipEntry> entries = test::calibrationEntries(CalibrationSpec{});
    for (ZipEntry& e : test::calibrationEntries(wide)) entries.push_back(e);
    EXPECT_EQ(loadError(write(entries)), "inconsistent iso calibration width");

    // A file too large to read into memory is refused before it is read (sparse, so cheap).
    const std::filesystem::path huge = dir_ / "huge.bin";
    // The file begins with a valid archive, so its size is the only reason left to refuse it.
    test::writeBytes(huge.string(), archive);
    std::filesystem::resize_file(huge, kMaxCalibrationFileBytes + 1);
    EXPECT_EQ(loadError(huge.string()), "calibration file too large");
}

TEST_F(CalibrationLoaderTest, FailedSecondLoadKeepsTheFirstCalibration) {
    CalibrationSpec spec;
    spec.groups = {2};
    const std::string good = write(test::buildZip(test::calibrationEntries(spec)), "good.bin");
    std::vector<ZipEntry> broken = test::calibrationEntries(spec);
    test::removeEntry(broken, "corr_v12__2__B__c1t.npy");
    const std::string bad = write(test::buildZip(broken), "bad.bin");

    CalibrationRawCorrector corrector;
    // The error pointer is optional, both here and in the failing load at the end.
    ASSERT_TRUE(corrector.loadCalibrationFile(good, nullptr));
    std::string error;
    EXPECT_FALSE(corrector.loadCalibrationFile(bad, &error));
    // The archive breaks only at a missing key, after other entries were readable, so a loader
    // that filled the live calibration step by step would be caught by the checks below.
    EXPECT_EQ(error, "missing calibration key corr_v12__2__B__c1t");
    EXPECT_EQ(corrector.calibrationPath(), good);
    EXPECT_EQ(corrector.calibrationIsoGroups(), "group 2 (ISO 800)");
    EXPECT_FALSE(corrector.loadCalibrationFile((dir_ / "nowhere.bin").string(), nullptr));
    EXPECT_EQ(corrector.calibrationPath(), good);
}

// The fuzzer's seeds must reach past the container: the valid ones load whole.
TEST_F(CalibrationLoaderTest, ValidSeedArchivesLoad) {
    int valid = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QUORVEX_CALIBRATION_CORPUS_DIR)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 only matches at the start, so this is a prefix test.
        if (name.rfind("valid_", 0) != 0) continue;
        EXPECT_EQ(loadError(entry.path().string()), "ok") << name;
        ++valid;
    }
    // Guards against an empty or renamed corpus, with which the loop would check nothing and still
    // pass.
    EXPECT_GE(valid, 4);
}

}  // namespace
}  // namespace quorvex::core
