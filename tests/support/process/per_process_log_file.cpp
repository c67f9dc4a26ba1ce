// Every test of a program runs as its own process, and they run in parallel. Sharing one log
// file, their buffered writes land in the file in pieces, so one process's line can be cut by
// another's and a log check misses it. Each process logs to a file of its own instead, named
// after the program's file and the process id, and removes it when it ends normally.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class PerProcessLogFile {
public:
    PerProcessLogFile() {
        const char* shared = std::getenv("QUORVEX_LOG_FILE");
        if (shared == nullptr || shared[0] == '\0') return;
        std::string base = shared;
        const std::string suffix = ".log";
        if (base.size() > suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
            base.resize(base.size() - suffix.size());
        path_ = base + "-" + std::to_string(::getpid()) + suffix;
        ::setenv("QUORVEX_LOG_FILE", path_.c_str(), 1);
    }
    ~PerProcessLogFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }

private:
    std::string path_;
};

const PerProcessLogFile perProcessLogFile;

}  // namespace
