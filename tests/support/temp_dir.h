// A fresh folder under the build's test area (QUORVEX_TEST_TMP, else the system temp folder), or on
// the memory file system (/dev/shm, where the machine has one), removed again when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace quorvex::test {

class TempDir {
public:
    enum class Place { TestArea, Memory };
    explicit TempDir(Place place = Place::TestArea);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Writes bytes to a file in the folder and returns its path.
    std::filesystem::path writeFile(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

// The whole content of a file (empty when it cannot be read).
std::string readFileBytes(const std::filesystem::path& path);

// Sets an environment variable for the life of the object and restores the old value after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);  // value null unsets
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace quorvex::test
