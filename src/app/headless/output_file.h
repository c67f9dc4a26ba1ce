// An output the user names on the command line: the rendered image, its statistics, a corrected
// RAW frame. Its bytes are gathered in memory and go out whole, at commit, so an output that
// fails before then writes nothing anywhere.
// - A regular file, or a name nothing has yet, is replaced: a new file is written beside it and
//   takes the name only once whole (a name that is a link: the file it leads to), wherever it
//   lies (/dev/shm too), so a failed or killed run leaves what was there. The new file has the
//   old one's permissions; its owner and hard links do not follow.
// - Where the name cannot take a new file (a folder the user may not write, a read-only one, a
//   file that is a mount point, another user's file in a sticky folder), an existing file the
//   user may write is written in place, as an editor saves it: from its start, cut to the
//   output's length, its room taken first where the file system can. A write that fails midway
//   there leaves it partly overwritten, and the error says so.
// - A file another process holds open, named through its /proc/<pid>/fd/N, is written in place
//   the same way: the name the link reads is no name to put a new file under.
// - A name the system refuses (a loop of links) is refused.
// - Anything else is written in place and never replaced: a device, a FIFO (which waits for its
//   reader), and the program's own descriptors, also through links (/dev/stdout, /dev/stderr,
//   /dev/fd/N, /proc/self/fd/N): written through the descriptor the shell gave, at its offset and
//   never truncated (after what a ">>" file held, between the shell's own lines, into a socket).
//   A descriptor the program was not started with is no output ("Bad file descriptor").
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <functional>
#include <string>

namespace quorvex::app {

// Ends a wait for a FIFO that nobody has opened: the wait ends once `descriptor` is readable (a
// signal was caught, also before the wait began), and `stopped` says so. A descriptor of -1 waits
// for the reader alone. Once a reader is there the output is written however slowly it reads:
// only the process's end stops that.
struct OutputStop {
    int descriptor = -1;
    bool stopped = false;
    // Told once, with the output's path, when a wait for a FIFO's reader begins.
    std::function<void(const QString& path)> waitingForReader;
};

class OutputFile {
public:
    // stop, when given, must outlive the object.
    explicit OutputFile(const QString& path, OutputStop* stop = nullptr);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the output, so a name that cannot be written fails before the output is made; a FIFO
    // waits here for its reader. False with errorString().
    [[nodiscard]] bool open();
    // Where the output's bytes go once open: memory, until commit.
    QIODevice& device();
    // The output takes its place. False with errorString().
    [[nodiscard]] bool commit();
    // Why a step failed.
    QString errorString() const;

private:
    enum class Placement { Replaced, Overwritten, InPlace };

    bool openDescriptor(int given);
    bool openByName(const std::string& name);
    bool openReplacement(const std::string& name);
    // An existing file, written over in place at commit.
    bool openToOverwrite(const std::string& file);
    bool replace();
    bool overwrite(int descriptor);
    bool writeAll(int descriptor);
    // Waits up to timeoutMs for the stop; true (with the error set) when it came.
    bool stopRequested(int timeoutMs);
    bool fail(int error);

    QString path_;
    OutputStop* stop_ = nullptr;
    Placement placement_ = Placement::InPlace;
    // The output (in place), the existing file (overwritten), or the new file beside the one it
    // replaces, unnamed where the file system can (a killed run leaves nothing) and otherwise
    // under besideName_.
    int descriptor_ = -1;
    std::string target_;
    std::string besideName_;
    bool targetThere_ = false;
    mode_t targetMode_ = 0;
    QByteArray pending_;
    // How much of pending_ the last writeAll wrote.
    size_t written_ = 0;
    QBuffer buffer_{&pending_};
    QString error_;
};

}  // namespace quorvex::app
