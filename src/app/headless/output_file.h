// An output the user names on the command line: the rendered image, its statistics, a corrected
// RAW frame. A regular file, or a name nothing has yet, is written beside its name and takes the
// name only once whole, wherever it lies (/dev/shm too), so a failed or killed run leaves what
// was there. Anything else is written in place and never replaced: a device, a FIFO (which waits
// for its reader), and the names of the program's own descriptors (/dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N), which are written through the descriptor the shell gave, at its
// offset and never truncated: after what a ">>" file held, between the shell's own lines, into a
// socket. In place, the bytes go in only at commit, so an output that fails before writes
// nothing there.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace quorvex::app {

// Ends a wait for an output that takes no bytes yet (a FIFO nobody reads, a pipe nobody
// empties): the wait ends once `descriptor` is readable (a signal was caught), and `stopped`
// says so. A descriptor of -1 waits for the output alone.
struct OutputStop {
    int descriptor = -1;
    bool stopped = false;
};

class OutputFile {
public:
    // stop, when given, must outlive the object.
    explicit OutputFile(const QString& path, OutputStop* stop = nullptr);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the output; a FIFO waits here for its reader. False with errorString().
    [[nodiscard]] bool open();
    // Where the output's bytes go once open: the file beside its name, or (in place) memory
    // until commit.
    QIODevice& device();
    // The output takes its place: the file beside its name is flushed and given the name, or the
    // bytes go in. False with errorString().
    [[nodiscard]] bool commit();
    // Whether a step has failed (also a write into device()), and why.
    bool failed() const;
    QString errorString() const;

private:
    bool openInPlace();
    bool writeInPlace();
    // Waits up to timeoutMs for the stop; true (with the error set) when it came.
    bool stopRequested(int timeoutMs);

    QString path_;
    OutputStop* stop_ = nullptr;
    bool inPlace_ = false;
    QSaveFile beside_;
    // In place:
    int descriptor_ = -1;
    bool ownDescription_ = false;  // opened by name, not the shell's: nobody else writes through it
    QByteArray pending_;
    QBuffer buffer_{&pending_};
    QString error_;
};

}  // namespace quorvex::app
