/*
 * Gives tests a folder, file helpers and environment changes that destructors undo. The folder
 * name joins the test's name, the process id and a counter, so tests running in parallel, or
 * several folders in one test, do not collide.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace quorvex::test {

namespace {
std::filesystem::path baseFolder(TempDir::Place place) {
    // Creating entries needs both write and search permission; without them the choice falls
    // through to the test area.
    if (place == TempDir::Place::Memory && std::filesystem::is_directory("/dev/shm") &&
        ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    const char* base = std::getenv("QUORVEX_TEST_TMP");
    return base != nullptr && base[0] != '\0' ? std::filesystem::path(base)
                                              : std::filesystem::temp_directory_path();
}
}  // namespace

TempDir::TempDir(Place place) {
    static std::atomic<int> counter{0};
    // Null when no test is running, for example in a global object; the name is then plain "test".
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char& c : name) {
        // Names of parameterised tests contain slashes, which would otherwise become nested
        // folders.
        if (c == '/') c = '_';
    }
    path_ = baseFolder(place) / (name + "-" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter.fetch_add(1)));
    // Process ids are reused, so a run that was killed may have left a folder of this name.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code forms keep the destructor from throwing. A test may have taken rights away
    // from the folder, and without them its entries could not be removed.
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::writeFile(const std::string& name, const std::string& bytes) const {
    const auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    // The stream closes as the function returns, so the bytes are written out before the caller
    // uses the path.
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

std::string readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because changing the environment can invalidate the pointer from
    // getenv. hadOld_ tells a variable that was empty from one that was not set.
    if (const char* old = std::getenv(name)) {
        hadOld_ = true;
        old_ = old;
    }
    if (value == nullptr) {
        ::unsetenv(name);
    } else {
        ::setenv(name, value, 1);
    }
}

// Objects for the same variable must end in reverse order of creation, or an outer value is put
// back too early.
ScopedEnv::~ScopedEnv() {
    if (hadOld_) {
        ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

}  // namespace quorvex::test
