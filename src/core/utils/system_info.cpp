/*
 * Collects facts about the build, the FFmpeg libraries and the machine and logs them as KEY=value
 * lines. logSystemInfoAtStartup() drives the rest: small readers take text from /etc/os-release,
 * /proc/cpuinfo and sysfs, and the formatters turn integers into text. A reader that finds nothing
 * returns an empty string, and the lines that depend on it are left out.
 */
#include "core/utils/system_info.h"

#include "core/utils/logger.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <unistd.h>

#include <fstream>
#include <thread>

namespace quorvex::core {

namespace {

void info(const std::string& line) { Logger::log(Logger::Info, line); }

// PRETTY_NAME (else VERSION_ID) of /etc/os-release: the Linux stand-in for the product version.
std::string readOsVersion() {
    std::ifstream file("/etc/os-release");
    std::string line, pretty, version;
    while (std::getline(file, line)) {
        auto unquote = [](std::string v) {
            // Only a surrounding pair of quotes is removed: "12" in quotes becomes 12, while a
            // lone quote stays because of the size test.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            return v;
        };
        // 12 and 11 are the lengths of the two prefixes. A repeated key overwrites the earlier
        // value.
        if (line.rfind("PRETTY_NAME=", 0) == 0) pretty = unquote(line.substr(12));
        if (line.rfind("VERSION_ID=", 0) == 0) version = unquote(line.substr(11));
    }
    return pretty.empty() ? version : pretty;
}

// First value of a "key : value" line of /proc/cpuinfo.
std::string readCpuInfoField(const std::string& key) {
    std::ifstream file("/proc/cpuinfo");
    std::string line;
    while (std::getline(file, line)) {
        // A prefix test at the start of the line: "model name" passes over the plain "model" line.
        // The first match with a colon ends the search, so the value is that of the first
        // processor listed.
        if (line.rfind(key, 0) != 0) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        const auto start = value.find_first_not_of(" \t");
        return start == std::string::npos ? std::string() : value.substr(start);
    }
    return {};
}

bool cpuHasFlag(const std::string& flags, const std::string& flag) {
    // The added spaces make this a whole-word search, even at both ends of the list: "avx" does
    // not match "avx2".
    return (" " + flags + " ").find(" " + flag + " ") != std::string::npos;
}

std::string readModel() {
    std::ifstream file("/sys/devices/virtual/dmi/id/product_name");
    std::string model;
    std::getline(file, model);
    return model;
}

}  // namespace

// FFmpeg packs major, minor and micro into one integer, 8 bits each for the lower two: 0x3D0365
// gives "61.3.101".
std::string FormatLibavVersion(unsigned version) {
    return std::to_string((version >> 16) & 0xFF) + "." + std::to_string((version >> 8) & 0xFF) +
           "." + std::to_string(version & 0xFF);
}

std::string FormatRamLine(uint64_t bytes) {
    // The shift divides by 2^30 and drops the remainder: 16500000000 bytes print as 15 GB.
    return "SYSTEM_INFO: RAM=" + std::to_string(bytes >> 30) + " GB";
}

void logSystemInfoAtStartup() {
    info(std::string("SYSTEM_INFO: VERSION=") + kApplicationVersion);
    info("SYSTEM_INFO: DISTRIBUTION=STANDARD");
    info("SYSTEM_INFO: BUILD=Release");
    info("SYSTEM_INFO: OS=Linux");
    info(std::string("FFMPEG_INFO: VERSION=") + av_version_info());
    info("FFMPEG_INFO: LIBAVCODEC=" + FormatLibavVersion(avcodec_version()));
    info("FFMPEG_INFO: LIBAVFORMAT=" + FormatLibavVersion(avformat_version()));
    info("FFMPEG_INFO: LIBAVUTIL=" + FormatLibavVersion(avutil_version()));
    if (const std::string os = readOsVersion(); !os.empty()) info("SYSTEM_INFO: OS_VERSION=" + os);
    if (const std::string cpu = readCpuInfoField("model name"); !cpu.empty())
        info("SYSTEM_INFO: CPU=" + cpu);
    if (const std::string model = readModel(); !model.empty()) info("SYSTEM_INFO: MODEL=" + model);
    info("SYSTEM_INFO: ARCH=x86_64 (Native Intel)");
    const std::string flags = readCpuInfoField("flags");
    if (!flags.empty()) {
        info(std::string("SYSTEM_INFO: SIMD_AVX2=") +
             (cpuHasFlag(flags, "avx2") ? "Supported" : "Not Supported"));
        info(std::string("SYSTEM_INFO: SIMD_AVX512=") +
             (cpuHasFlag(flags, "avx512f") ? "Supported" : "Not Supported"));
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf() returns -1 on failure, which the unsigned casts below would turn into a huge size.
    if (pages > 0 && pageSize > 0) {
        info(FormatRamLine(static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)));
    }
    info("SYSTEM_INFO: CPU_CORES=" + std::to_string(std::thread::hardware_concurrency()));
}

}  // namespace quorvex::core
