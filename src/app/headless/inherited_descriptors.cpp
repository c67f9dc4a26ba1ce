#include "app/headless/inherited_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quorvex::app {
namespace {

bool g_recorded = false;
std::vector<int> g_inherited;  // sorted

// Without /proc every number up to this is asked; a shell hands out far fewer.
constexpr int kAskedWithoutProc = 1024;

}  // namespace

void recordInheritedDescriptors() {
    if (g_recorded) return;
    g_recorded = true;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(folder);  // the listing's own descriptor is none of them
        while (const dirent* entry = ::readdir(folder)) {
            char* end = nullptr;
            const long number = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && number >= 0 && number != own)
                g_inherited.push_back(static_cast<int>(number));
        }
        ::closedir(folder);
    } else {
        for (int number = 0; number < kAskedWithoutProc; ++number) {
            if (::fcntl(number, F_GETFD) >= 0) g_inherited.push_back(number);
        }
    }
    std::sort(g_inherited.begin(), g_inherited.end());
}

bool wasInherited(int descriptor) {
    return !g_recorded || std::binary_search(g_inherited.begin(), g_inherited.end(), descriptor);
}

}  // namespace quorvex::app
