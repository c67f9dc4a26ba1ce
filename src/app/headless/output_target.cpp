#include "app/headless/output_target.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <deque>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/headless/inherited_descriptors.h"

namespace quorvex::app {
namespace {

// As many links as the system follows before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

std::deque<std::string> componentsOf(std::string_view path) {
    std::deque<std::string> components;
    for (size_t start = 0; start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) components.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return components;
}

std::string joined(const std::vector<std::string>& components) {
    std::string path;
    for (const std::string& component : components) path += "/" + component;
    return path.empty() ? std::string("/") : path;
}

// A whole decimal number, or -1.
int numberIn(const std::string& word) {
    if (word.empty() || !std::isdigit(static_cast<unsigned char>(word.front()))) return -1;
    int number = -1;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    return error == std::errc() && end == word.data() + word.size() ? number : -1;
}

// The descriptor the components spell as they stand, -1 when none.
int descriptorSpelled(const std::vector<std::string>& c) {
    if (c.size() == 2 && c[0] == "dev") {
        if (c[1] == "stdin") return 0;
        if (c[1] == "stdout") return 1;
        if (c[1] == "stderr") return 2;
    }
    if (c.size() == 3 && c[0] == "dev" && c[1] == "fd") return numberIn(c[2]);
    const std::string self = std::to_string(::getpid());
    if (c.size() == 4 && c[0] == "proc" && c[2] == "fd" &&
        (c[1] == "self" || c[1] == "thread-self" || c[1] == self)) {
        return numberIn(c[3]);
    }
    // /proc/thread-self, followed: the task of one of this process's threads, which share its table.
    if (c.size() == 6 && c[0] == "proc" && c[1] == self && c[2] == "task" && numberIn(c[3]) >= 0 && c[4] == "fd")
        return numberIn(c[5]);
    return -1;
}

struct Reached {
    bool descriptor = false;
    bool there = false;
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string file;  // a name's file, its folder's links resolved
};

Reached reach(const std::string& path) {
    Reached reached;
    struct stat status {};
    if (const int descriptor = descriptorNamed(path); descriptor >= 0) {
        reached.descriptor = true;
        reached.there = wasInherited(descriptor) && ::fstat(descriptor, &status) == 0;
    } else {
        reached.there = ::stat(path.c_str(), &status) == 0;
        const std::filesystem::path file = fileNamed(path);
        std::unique_ptr<char, decltype(&::free)> folder(::realpath(file.parent_path().c_str(), nullptr), &::free);
        reached.file = folder ? (std::filesystem::path(folder.get()) / file.filename()).string()
                              : file.lexically_normal().string();
    }
    if (reached.there) {
        reached.regular = S_ISREG(status.st_mode);
        reached.device = status.st_dev;
        reached.inode = status.st_ino;
    }
    return reached;
}

// Resolves path a component at a time, as the system opens the name, and asks spelledAs of each
// full spelling on the way: the name is read as it stands before each step, so /dev/stdout and
// /proc/self/fd/1 (itself a link to the open file) are caught before they are followed. The first
// answer of spelledAs that is not -1, else -1 (also for a name nothing has, or a loop of links).
int walkSpellings(const std::string& path, int (*spelledAs)(const std::vector<std::string>&)) {
    std::deque<std::string> todo = componentsOf(path);
    if (path.empty() || path.front() != '/') {
        char current[PATH_MAX];
        if (::getcwd(current, sizeof(current)) == nullptr) return -1;
        std::deque<std::string> folder = componentsOf(current);
        todo.insert(todo.begin(), folder.begin(), folder.end());
    }
    std::vector<std::string> done;
    for (int links = 0;;) {
        std::vector<std::string> spelled = done;
        for (const std::string& component : todo) {
            if (component != ".") spelled.push_back(component);
        }
        if (const int answer = spelledAs(spelled); answer >= 0) return answer;
        if (todo.empty()) return -1;
        const std::string component = std::move(todo.front());
        todo.pop_front();
        if (component == ".") continue;
        if (component == "..") {
            if (!done.empty()) done.pop_back();
            continue;
        }
        done.push_back(component);
        const std::string walked = joined(done);
        struct stat status {};
        if (::lstat(walked.c_str(), &status) != 0) return -1;  // a name nothing has
        if (!S_ISLNK(status.st_mode)) continue;
        if (++links > kMaxLinks) return -1;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(walked.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<size_t>(length) >= target.size()) return -1;
        target.resize(static_cast<size_t>(length));
        done.pop_back();
        if (target.front() == '/') done.clear();
        const std::deque<std::string> more = componentsOf(target);
        todo.insert(todo.begin(), more.begin(), more.end());
    }
}

// 1 when the components spell a descriptor in any process's table: /proc/<pid>/fd/N or
// /proc/<pid>/task/<tid>/fd/N.
int processDescriptorSpelled(const std::vector<std::string>& c) {
    const bool table = (c.size() == 4 && c[0] == "proc" && numberIn(c[1]) >= 0 && c[2] == "fd") ||
                       (c.size() == 6 && c[0] == "proc" && numberIn(c[1]) >= 0 && c[2] == "task" &&
                        numberIn(c[3]) >= 0 && c[4] == "fd");
    return table && numberIn(c.back()) >= 0 ? 1 : -1;
}

}  // namespace

int descriptorNamed(const std::string& path) { return walkSpellings(path, descriptorSpelled); }

bool reachesAProcessDescriptor(const std::string& path) {
    return walkSpellings(path, processDescriptorSpelled) == 1;
}

std::string fileNamed(const std::string& path) {
    std::filesystem::path current = path;
    for (int links = 0; links < kMaxLinks; ++links) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) break;
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error) break;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current.string();
}

bool nameTheSameFile(const std::string& first, const std::string& second) {
    const Reached a = reach(first);
    const Reached b = reach(second);
    if (a.descriptor && b.descriptor) return false;
    if (a.there || b.there) {
        return a.there && b.there && a.regular && b.regular && a.device == b.device && a.inode == b.inode;
    }
    return !a.descriptor && !b.descriptor && a.file == b.file;
}

}  // namespace quorvex::app
