// Runs a libFuzzer entry point over files and folders given on the command line, so a fuzzer's
// corpus and its crash regressions run as an ordinary test in builds without libFuzzer.
// -max_len=N (the fuzzer's own) fails any input longer than N: libFuzzer would cut it short, so
// such a seed never reaches what it was written for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

size_t g_maxLen = 0;  // 0: any length

bool runFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (g_maxLen != 0 && bytes.size() > g_maxLen) {
        std::fprintf(stderr, "%s: %zu bytes, longer than the fuzzer's -max_len=%zu\n", path.c_str(),
                     bytes.size(), g_maxLen);
        return false;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-max_len=", 9) == 0) {
            g_maxLen = std::strtoull(argv[i] + 9, nullptr, 10);
            continue;
        }
        const std::filesystem::path root(argv[i]);
        if (std::filesystem::is_directory(root)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
                if (!entry.is_regular_file()) continue;
                if (!runFile(entry.path())) return 1;
                ++count;
            }
        } else {
            if (!runFile(root)) return 1;
            ++count;
        }
    }
    std::printf("ran %zu inputs\n", count);
    return count > 0 ? 0 : 1;
}
