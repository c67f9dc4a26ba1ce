// A tmpfs mounted for a test's life, to give exports a volume of a known size; not mounted where
// the machine does not allow it (the test then skips what needs it).
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

namespace quorvex::test {

class SmallVolume {
public:
    // options as for mount(8) -o, for example "size=4m".
    SmallVolume(const std::filesystem::path& at, const char* options) : path_(at) {
        std::filesystem::create_directories(at);
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallVolume() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
};

}  // namespace quorvex::test
