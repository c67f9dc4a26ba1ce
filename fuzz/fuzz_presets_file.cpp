// libFuzzer target for the presets file "presets.json": any bytes may be on disk; the load may
// refuse the file (and move it aside), crashes are not fine. A list the load accepted must come
// back after a save and a second load: the same presets, in order, with the same ids, names and
// times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/settings/preset_store.h"
#include "fuzz/fuzz_scratch.h"

namespace {

namespace fs = std::filesystem;
using quorvex::core::PresetRecord;
using quorvex::core::PresetStore;

using Identity = std::tuple<std::string, std::string, uint64_t, uint64_t>;

std::vector<Identity> identities(const std::vector<PresetRecord>& records) {
    std::vector<Identity> out;
    for (const auto& r : records) out.emplace_back(r.id, r.name, r.createdAtMs, r.modifiedAtMs);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvex::fuzz::quietFuzzLogging();
    static const fs::path folder = quorvex::fuzz::fuzzScratchFolder() / "presets";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    quorvex::fuzz::writeFuzzInput(folder / "presets.json", data, size);

    PresetStore store(folder.string());
    if (!store.load().ok) return 0;
    const std::vector<PresetRecord> loaded = store.records();
    if (!store.persist(loaded).ok) std::abort();

    PresetStore again(folder.string());
    if (!again.load().ok || identities(again.records()) != identities(loaded)) std::abort();
    return 0;
}
