// The command line of the run modes as a script meets it, through the real program with no
// display: invalid values, unknown options, numbers outside their ranges, frame ranges outside
// the clip, export sizes, output names that are no file name, side files that are FIFOs, words
// that are not options, values that begin with "-", outputs that are devices, FIFOs, pipes,
// sockets or the shell's own descriptors (also through links, and never one the shell did not
// give), outputs nobody reads or a reader takes slowly while a signal comes, files that cannot be
// replaced (a mount point, a folder the user may not write), one file named for two outputs, and
// the reasons a failure gives.
// A refused run exits 2 with one "quorvex: ... (log: ...)" line on standard error, prints nothing
// on standard output and leaves nothing under --out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QProcess>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/app/headless/fault_environment.h"
#include "tests/main/program_runner.h"
#include "tests/support/calibration_archive.h"
#include "tests/support/clip_synth.h"
#include "tests/support/process/own_mount_namespace.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvex::test;

constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 16;
constexpr uint32_t kFrames = 24;

struct Row {
    std::string name;
    QStringList args;    // after the mode's own words
    std::string reason;  // a part of the one failure line; with clip, the whole reason
    std::string clip = {};  // when not empty, the line is "quorvex: <clip>: <reason> (log: <path>)"
};

// The "quorvex: " lines of standard error.
std::vector<std::string> failureLines(const ProgramResult& r) {
    std::vector<std::string> lines;
    for (const QByteArray& line : r.err.split('\n')) {
        if (line.startsWith("quorvex: ")) lines.push_back(line.toStdString());
    }
    return lines;
}

// Whether the process has taken signal: its handler ran and, the first time, put the signal's
// default action back (no longer caught).
bool signalTaken(qint64 pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0) return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) == 0;
    }
    return true;  // gone
}

// Waits, a few milliseconds at a time, until condition holds; false when the program ended first
// without it, or after a minute (a hang fails the test instead of stopping the suite).
bool waitUntil(QProcess& program, const std::function<bool()>& condition) {
    for (int i = 0; i < 12000; ++i) {
        if (condition()) return true;
        if (program.waitForFinished(5)) return condition();
    }
    return false;
}

// The test as the reader of a FIFO: its read end is open before the program starts, so the
// program finds a reader there.
struct FifoReader {
    int fd = -1;
    explicit FifoReader(const fs::path& fifo) {
        if (::mkfifo(fifo.c_str(), 0600) == 0) fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~FifoReader() {
        if (fd >= 0) ::close(fd);
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // The writer has filled the pipe and waits for this reader.
    bool full() const {
        int queued = 0;
        return ::ioctl(fd, FIONREAD, &queued) == 0 && queued >= ::fcntl(fd, F_GETPIPE_SZ);
    }
    // The writer came and went.
    bool writerGone() const {
        pollfd ready{fd, POLLIN, 0};
        return ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLHUP);
    }
    // One page, when there is one.
    bool readPage(std::string& into) const {
        char page[4096];
        const ssize_t n = ::read(fd, page, sizeof(page));
        if (n > 0) into.append(page, static_cast<size_t>(n));
        return n > 0;
    }
    // Reads a page at a time, each only once the writer has filled the pipe again or is gone: a
    // slow reader, which the writer waits for throughout.
    std::string readSlowly(QProcess& program) const {
        std::string received;
        while (waitUntil(program, [this] { return full() || writerGone(); }) && readPage(received)) {
        }
        while (readPage(received)) {
        }
        return received;
    }
};

// A BMP file of the length its header gives.
bool isWholeBmp(const std::string& bytes) {
    if (bytes.size() < 6 || bytes.compare(0, 2, "BM") != 0) return false;
    uint32_t length = 0;
    for (int i = 5; i >= 2; --i) length = (length << 8) | static_cast<unsigned char>(bytes[size_t(i)]);
    return bytes.size() == length;
}

class HeadlessCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        clip_ = dir_ / "c24.qvxc";
        ASSERT_FALSE(writeSyntheticClip(clip_, kWidth, kHeight, kFrames).empty());
        out_ = dir_ / "out";
        fs::create_directory(out_);
        CalibrationSpec spec;  // 8 x 8 per channel: a 16 x 16 frame
        const Bytes archive = buildZip(calibrationEntries(spec));
        calibration_ = dir_.writeFile("calibration.npz", std::string(archive.begin(), archive.end()));
        std::string samples(16 * 16 * 2, '\0');
        rawInput_ = dir_.writeFile("in.raw16", samples);
    }

    QStringList exportArgs(const char* format = "dng") const {
        return {QStringLiteral("--headless-export"), QStringLiteral("--input"), qpath(clip_), QStringLiteral("--out"),
                qpath(out_), QStringLiteral("--format"), QString::fromLatin1(format)};
    }
    QStringList renderArgs() const {
        return {QStringLiteral("--headless-render"), QStringLiteral("--input"), qpath(clip_),
                QStringLiteral("--render-output"), qpath(out_ / "frame.png")};
    }
    QStringList rawTestArgs() const {
        return {QStringLiteral("--raw-correct-test"), QStringLiteral("--raw-calib"), qpath(calibration_),
                QStringLiteral("--raw-input"), qpath(rawInput_), QStringLiteral("--raw-output"),
                qpath(out_ / "out.raw16"), QStringLiteral("--raw-width"), QStringLiteral("16"),
                QStringLiteral("--raw-height"), QStringLiteral("16")};
    }

    // The run was refused: exit 2, one failure line holding the reason and naming the log,
    // nothing on standard output (no usage, no log lines), nothing written.
    void expectRefused(const ProgramResult& r, const std::string& reason, const std::string& clip = {}) {
        ASSERT_TRUE(r.finished) << "still running after the bounded wait";
        EXPECT_EQ(r.exitCode, 2) << r.log;
        const std::vector<std::string> lines = failureLines(r);
        ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
        if (clip.empty()) {
            EXPECT_NE(lines[0].find(reason), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find(" (log: " + r.logPath + ")"), std::string::npos) << lines[0];
        } else {
            EXPECT_EQ(lines[0], "quorvex: " + clip + ": " + reason + " (log: " + r.logPath + ")");
        }
        EXPECT_EQ(r.out.toStdString(), "");
        EXPECT_TRUE(filesUnder(out_).empty());
    }

    void expectRowsRefused(const QStringList& mode, const std::vector<Row>& rows, int timeoutMs = 120000,
                           const QProcessEnvironment& env = {}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            expectRefused(runProgram(mode + row.args, dir_.path(), env, timeoutMs), row.reason, row.clip);
        }
    }

    // The three outputs a command line writes, and what each holds when written.
    enum class Output { Statistics, Image, RawFrame };
    // What an output's name reaches. The rest after Device are descriptors a shell gives the
    // program, named by /dev/stdout or /dev/fd/7: ">> file" onto what the file held, "> file" amid
    // the shell's own lines ("( echo head; ...; echo foot ) > file"), "> file 2>&1", "7>> file", a
    // socket (a service manager's journal, a supervisor's socketpair); and, through a link to
    // /dev/stdout (how containers collect a log), through a relative link to a link to
    // /proc/thread-self/fd/1, or through a link to /dev/stderr, ">> file" or "2>> file".
    enum class Target {
        Fifo,
        DevNull,
        LinkToDevNull,
        Device,
        StdoutPipe,
        StdoutFile,
        StdoutAppended,
        StdoutAmidTheShellsLines,
        StdoutWithErrors,
        AppendDescriptor,
        StdoutSocket,
        LinkToStdoutAppended,
        LinksToThreadSelfAppended,
        LinkToStderrAppended
    };
    struct OutputRow {
        std::string name;
        Output output;
        Target target;
        bool renderFails = false;  // the crop is wider than the frame
    };

    QStringList argsWritingTo(Output output, const QString& path) const {
        if (output == Output::RawFrame) {
            QStringList args = rawTestArgs();
            args[args.indexOf(QStringLiteral("--raw-output")) + 1] = path;
            return args;
        }
        QStringList args = {QStringLiteral("--headless-render"), QStringLiteral("--input"), qpath(clip_)};
        if (output == Output::Statistics) {
            args << QStringLiteral("--render-output") << qpath(out_ / "frame.png") << QStringLiteral("--render-stats");
        } else {
            args << QStringLiteral("--render-output");
        }
        return args << path;
    }

    static bool holdsTheOutput(Output output, const std::string& bytes) {
        switch (output) {
            case Output::Statistics:
                return bytes.rfind("{\n  \"width\": 32,\n  \"height\": 16,\n", 0) == 0 && bytes.size() > 2 &&
                       bytes.compare(bytes.size() - 2, 2, "}\n") == 0;
            case Output::Image: return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0;
            case Output::RawFrame: return bytes.size() == 16u * 16u * 2u;
        }
        return false;
    }

    // Runs the row and checks that its output was written in place: the node is what it was and
    // its reader got the output (nothing, when the render fails).
    void expectWrittenInPlace(const OutputRow& row) {
        SCOPED_TRACE(row.name);
        const std::string suffix = row.output == Output::Image ? ".png" : ".out";
        const fs::path node = dir_ / (row.name.substr(0, row.name.find(' ')) + "-" +
                                      std::to_string(static_cast<int>(row.target)) + suffix);
        QString name = qpath(node);
        int reader = -1;
        struct stat before {};
        switch (row.target) {
            case Target::Fifo:
                ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
                reader = ::open(node.c_str(), O_RDONLY | O_NONBLOCK);  // a reader is there before the run
                ASSERT_GE(reader, 0);
                break;
            case Target::DevNull: name = QStringLiteral("/dev/null"); break;
            case Target::LinkToDevNull: fs::create_symlink("/dev/null", node); break;
            case Target::Device: ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); break;
            case Target::AppendDescriptor: name = QStringLiteral("/dev/fd/7"); break;
            case Target::LinkToStdoutAppended: fs::create_symlink("/dev/stdout", node); break;
            case Target::LinksToThreadSelfAppended:
                fs::create_symlink("/proc/thread-self/fd/1", dir_ / "thread-self-link");
                fs::create_symlink("thread-self-link", node);
                break;
            case Target::LinkToStderrAppended: fs::create_symlink("/dev/stderr", node); break;
            default: name = QStringLiteral("/dev/stdout"); break;
        }
        QStringList args = argsWritingTo(row.output, name);
        if (row.renderFails) args << QStringLiteral("--crop-left") << QStringLiteral("40");

        const QProcessEnvironment env = programEnvironment(dir_.path());
        QProcess program;
        const fs::path sentTo = dir_ / "standard-output.txt";
        // What the file held before the run, and the shell's own lines around the run.
        std::string held, head, foot;
        int socket[2] = {-1, -1};
        const auto throughTheShell = [&](const char* script) {
            program.setProcessEnvironment(env);
            program.setWorkingDirectory(qpath(dir_.path()));
            program.start(QStringLiteral("/bin/sh"),
                          QStringList{QStringLiteral("-c"), QString::fromLatin1(script),
                                      QStringLiteral(QUORVEX_PROGRAM_PATH)} +
                              args);
        };
        switch (row.target) {
            case Target::StdoutFile:
                std::ofstream(sentTo).put('x');  // the shell's "> file" has made it; the run fills it
                ASSERT_EQ(::stat(sentTo.c_str(), &before), 0);
                program.setStandardOutputFile(qpath(sentTo), QIODevice::Truncate);
                startProgram(program, args, dir_.path(), env);
                break;
            case Target::StdoutAppended:
            case Target::LinkToStdoutAppended:
            case Target::LinksToThreadSelfAppended:
                held = "keep-me\n";
                std::ofstream(sentTo) << held;
                throughTheShell("\"$0\" \"$@\" >> standard-output.txt");
                break;
            case Target::LinkToStderrAppended:
                held = "keep-me\n";
                std::ofstream(sentTo) << held;
                throughTheShell("\"$0\" \"$@\" 2>> standard-output.txt");
                break;
            case Target::AppendDescriptor:
                held = "keep-me\n";
                std::ofstream(sentTo) << held;
                throughTheShell("\"$0\" \"$@\" 7>> standard-output.txt");
                break;
            case Target::StdoutAmidTheShellsLines:
                head = "head\n", foot = "foot\n";
                throughTheShell("( echo head; \"$0\" \"$@\"; s=$?; echo foot; exit $s ) > standard-output.txt");
                break;
            case Target::StdoutWithErrors: throughTheShell("\"$0\" \"$@\" > standard-output.txt 2>&1"); break;
            case Target::StdoutSocket: {
                ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socket), 0);
                const int end = socket[1];
                program.setChildProcessModifier([end] { ::dup2(end, STDOUT_FILENO); });
                startProgram(program, args, dir_.path(), env);
                program.waitForStarted(10000);
                ::close(socket[1]);
                break;
            }
            default: startProgram(program, args, dir_.path(), env); break;
        }
        const ProgramResult r = finishProgram(program, env, 120000);
        ASSERT_TRUE(r.finished);

        std::string received;
        const auto drain = [&received](int descriptor) {
            char buffer[4096];
            for (ssize_t n; (n = ::read(descriptor, buffer, sizeof(buffer))) > 0;) received.append(buffer, size_t(n));
            ::close(descriptor);
        };
        if (reader >= 0) drain(reader);
        if (socket[0] >= 0) {
            ::fcntl(socket[0], F_SETFL, O_NONBLOCK);  // the program has ended; what it sent is there
            drain(socket[0]);
        }
        if (row.target == Target::StdoutPipe) received = r.out.toStdString();
        if (fs::exists(sentTo)) {
            // What the file held and the shell's lines stay, in their order around the output.
            received = readFileBytes(sentTo);
            if (row.output == Output::Statistics) {
                EXPECT_EQ(received.find('\0'), std::string::npos) << "the run wrote over what was there";
            }
            if (row.target == Target::LinkToStderrAppended) {
                // What the file held, then the program's own lines on standard error, then the
                // output.
                EXPECT_EQ(received.rfind(held, 0), 0u) << received;
                held.clear();
            }
            if (row.target == Target::StdoutWithErrors || row.target == Target::LinkToStderrAppended) {
                // The program's lines on standard error come first; the failed run's line last.
                const size_t output = received.find("{\n");
                received = output == std::string::npos ? std::string() : received.substr(output);
            }
            const size_t around = held.size() + head.size() + foot.size();
            EXPECT_EQ(received.substr(0, held.size() + head.size()), held + head) << received;
            ASSERT_GE(received.size(), around) << received;
            EXPECT_EQ(received.substr(received.size() - foot.size()), foot) << received;
            received = received.substr(held.size() + head.size(), received.size() - around);
        }

        if (row.renderFails) {
            EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
            EXPECT_EQ(received, "");  // nothing went into the FIFO, the pipe or the file
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << r.log;
            if (row.target != Target::StdoutWithErrors && row.target != Target::LinkToStderrAppended) {
                EXPECT_TRUE(failureLines(r).empty()) << r.err.toStdString();
            }
            if (row.target != Target::DevNull && row.target != Target::LinkToDevNull && row.target != Target::Device) {
                EXPECT_TRUE(holdsTheOutput(row.output, received)) << received.size() << " bytes: " << received;
            }
        }
        // The node is what it was.
        struct stat after {};
        switch (row.target) {
            case Target::Fifo: EXPECT_TRUE(fs::is_fifo(fs::symlink_status(node))); break;
            case Target::LinkToDevNull:
                EXPECT_TRUE(fs::is_symlink(fs::symlink_status(node)));
                EXPECT_EQ(fs::read_symlink(node), "/dev/null");
                [[fallthrough]];
            case Target::DevNull:
                ASSERT_EQ(::stat("/dev/null", &after), 0);
                EXPECT_TRUE(S_ISCHR(after.st_mode));
                break;
            case Target::Device:
                ASSERT_EQ(::lstat(node.c_str(), &after), 0);
                EXPECT_TRUE(S_ISCHR(after.st_mode));
                break;
            case Target::StdoutFile:  // the very file the run was given, not one put in its place
                ASSERT_EQ(::stat(sentTo.c_str(), &after), 0);
                EXPECT_EQ(after.st_ino, before.st_ino);
                break;
            case Target::LinkToStdoutAppended:
            case Target::LinksToThreadSelfAppended:
            case Target::LinkToStderrAppended: EXPECT_TRUE(fs::is_symlink(fs::symlink_status(node))); break;
            default: break;
        }
        fs::remove(node);
        fs::remove(dir_ / "thread-self-link");
        fs::remove(sentTo);
        fs::remove_all(out_);
        fs::create_directory(out_);
    }

    // The command as a user runs it: run as root, without the powers that pass over a file's
    // permissions and a sticky folder's rule, so modes and owners hold for it as for a user.
    static QStringList asAUser(const QStringList& command) {
        if (::geteuid() != 0) return command;
        return QStringList{"setpriv", "--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search,-fowner",
                           "--"} +
               command;
    }
    ProgramResult runAsAUser(const QStringList& programArgs, QProcessEnvironment env = {}) const {
        if (env.isEmpty()) env = programEnvironment(dir_.path());
        const QStringList command = asAUser(QStringList{QStringLiteral(QUORVEX_PROGRAM_PATH)} + programArgs);
        QProcess run;
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(qpath(dir_.path()));
        run.start(command.front(), command.mid(1));
        return finishProgram(run, env, 120000);
    }
    // An output and the file it is to be written into in place, as that file was before the run.
    struct FileInPlace {
        Output output;
        fs::path file;
        struct stat before = {};
    };
    static std::vector<FileInPlace> filesBeforeTheRun(const std::vector<std::pair<Output, fs::path>>& outputs) {
        std::vector<FileInPlace> files;
        for (const auto& [output, file] : outputs) {
            files.push_back({output, file});
            EXPECT_EQ(::stat(file.c_str(), &files.back().before), 0) << file;
        }
        return files;
    }
    // Each file holds its output and is the file that was there: the same inode, owner and mode.
    static void expectEachWrittenInPlace(const std::vector<FileInPlace>& files) {
        for (const FileInPlace& f : files) {
            const std::string bytes = readFileBytes(f.file);
            EXPECT_TRUE(holdsTheOutput(f.output, bytes)) << f.file << ", " << bytes.size() << " bytes: " << bytes;
            struct stat after {};
            ASSERT_EQ(::stat(f.file.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, f.before.st_ino) << f.file;
            EXPECT_EQ(after.st_uid, f.before.st_uid) << f.file;
            EXPECT_EQ(after.st_mode & 07777, f.before.st_mode & 07777) << f.file;
        }
    }
    // Whether script, run by /bin/sh as a user with the arguments given, exits with the code
    // expected; false with what it said in why.
    static bool userShellAnswers(const QStringList& scriptAndArgs, int expected, std::string& why) {
        const QStringList command = asAUser(QStringList{"sh", "-c"} + scriptAndArgs);
        QProcess probe;
        probe.start(command.front(), command.mid(1));
        const bool answered = probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
                              probe.exitCode() == expected;
        why = probe.readAllStandardError().toStdString();
        return answered;
    }

    TempDir dir_;
    fs::path clip_, out_, calibration_, rawInput_;
};

TEST_F(HeadlessCommandLine, InvalidEnumeratedValuesExitTwoWithOneReason) {
    expectRowsRefused(exportArgs(), {
        {"servo", {"--raw-servo", "bogus"}, "Unsupported --raw-servo value: bogus (off, auto or force)"},
        {"direction", {"--anamorphic-direction", "bogus"}, "Unsupported --anamorphic-direction value: bogus"},
        {"count mode", {"--qvxc-count-mode", "bogus"}, "Unsupported --qvxc-count-mode value: bogus"},
        {"format", {"--format", "bogus"}, "Unsupported --format value: bogus"},
        {"startup servo", {"--startup-servo", "bogus"},
         "Unsupported --startup-servo value: bogus (off, auto or force)"},
        {"startup iso", {"--startup-iso", "12x"},
         "Unsupported --startup-iso value: 12x (auto or a whole number above 0)"},
        {"isp path", {"--isp-frag", "bogus"}, "Unsupported --isp-frag value: bogus (3x3, amaze or amaze-multipass)"},
    });
    expectRowsRefused(renderArgs(), {{"render servo", {"--raw-servo", "bogus"}, "Unsupported --raw-servo value: bogus"}});
    expectRowsRefused(rawTestArgs(), {{"test servo", {"--raw-servo", "bogus"}, "Unsupported --raw-servo value: bogus"}});
    // The mode word may come after the bad value.
    expectRowsRefused({"--raw-servo", "bogus"}, {{"mode after it", exportArgs(), "Unsupported --raw-servo value: bogus"}});

    // The bare RAW layout and byte order are words of their help lines in every mode, not only in
    // a bare RAW render.
    std::vector<Row> layouts;
    for (const std::string value : {"xyz", "", "-1", "2"}) {
        layouts.push_back({"--raw-bayer '" + value + "'", {"--raw-bayer", QString::fromStdString(value)},
                           "Unsupported --raw-bayer value: " + value + " (GRBG, RGGB, BGGR or GBRG)"});
        layouts.push_back({"--raw-endian '" + value + "'", {"--raw-endian", QString::fromStdString(value)},
                           "Unsupported --raw-endian value: " + value + " (little or big)"});
    }
    expectRowsRefused(exportArgs(), layouts);
    expectRowsRefused(renderArgs(), layouts);
    expectRowsRefused(rawTestArgs(), {layouts[0], layouts[1]});
}

TEST_F(HeadlessCommandLine, UnknownOptionsAreErrorsInRunModes) {
    expectRowsRefused(exportArgs(), {
        {"typo", {"--exposre", "2"}, "Unknown option: --exposre"},
        {"value missing", {"--range-end"}, "Missing value for --range-end"},
    });
    expectRowsRefused(renderArgs(), {{"render typo", {"--fram", "3"}, "Unknown option: --fram"}});
    expectRowsRefused(rawTestArgs(), {{"test typo", {"-raw-iso", "400"}, "Unknown option: -raw-iso"}});
}

TEST_F(HeadlessCommandLine, NumbersOutsideTheirRangesAreRefused) {
    expectRowsRefused(exportArgs("h264"), {
        {"exposure nan", {"--exposure", "nan"}, "Invalid --exposure value: nan (a number from -5 to 12)"},
        {"exposure inf", {"--exposure", "inf"}, "Invalid --exposure value: inf (a number from -5 to 12)"},
        {"exposure huge", {"--exposure", "1e308"}, "Invalid --exposure value: 1e308 (a number from -5 to 12)"},
        {"exposure text", {"--exposure", "abc"}, "Invalid --exposure value: abc (a number from -5 to 12)"},
        {"wb 0", {"--wb", "0"}, "Invalid --wb value: 0 (a whole number from 2000 to 11000)"},
        {"wb negative", {"--wb", "-5"}, "Invalid --wb value: -5 (a whole number from 2000 to 11000)"},
        {"tint", {"--tint", "20"}, "Invalid --tint value: 20 (a number from -16 to 16)"},
        {"fps huge", {"--fps", "1e9"}, "Invalid --fps value: 1e9 (a number from 1 to 120)"},
        {"fps 0", {"--fps", "0"}, "Invalid --fps value: 0 (a number from 1 to 120)"},
        {"fps negative", {"--fps", "-24"}, "Invalid --fps value: -24 (a number from 1 to 120)"},
        {"speed 0", {"--speed", "0"}, "Invalid --speed value: 0 (a number from 1 to 16)"},
        {"speed 17", {"--speed", "17"}, "Invalid --speed value: 17 (a number from 1 to 16)"},
        {"bitrate", {"--bitrate", "-1"}, "Invalid --bitrate value: -1 (a whole number from 1000 to 2147483647)"},
        {"quality", {"--quality", "7"}, "Invalid --quality value: 7 (a whole number from 0 to 3)"},
        {"factor 0", {"--anamorphic-factor", "0"}, "Invalid --anamorphic-factor value: 0 (a number from 1 to 2.5)"},
        {"factor 9", {"--anamorphic-factor", "9"}, "Invalid --anamorphic-factor value: 9 (a number from 1 to 2.5)"},
        {"threshold", {"--bad-pixel-threshold", "5"},
         "Invalid --bad-pixel-threshold value: 5 (a whole number from 20 to 200)"},
        // Decimal digits only, as typed: no hexadecimal, no blanks, a sign only where negatives count.
        {"fps hexadecimal", {"--fps", "0x10"}, "Invalid --fps value: 0x10 (a number from 1 to 120)"},
        {"exposure hexadecimal", {"--exposure", "0x1p1"}, "Invalid --exposure value: 0x1p1 (a number from -5 to 12)"},
        {"exposure blank before", {"--exposure", " 5"}, "Invalid --exposure value:  5 (a number from -5 to 12)"},
        {"speed blank after", {"--speed", "2 "}, "Invalid --speed value: 2  (a number from 1 to 16)"},
        {"quality blank before", {"--quality", " 1"}, "Invalid --quality value:  1 (a whole number from 0 to 3)"},
        {"wb with a sign", {"--wb", "+5600"}, "Invalid --wb value: +5600 (a whole number from 2000 to 11000)"},
        {"fps two points", {"--fps", "2.5.1"}, "Invalid --fps value: 2.5.1 (a number from 1 to 120)"},
        {"tint nan", {"--tint", "nan"}, "Invalid --tint value: nan (a number from -16 to 16)"},
        {"range start blank", {"--range-start", " 1"}, "Invalid --range-start value:  1 (a frame number, 0 or more)"},
        {"raw iso blank", {"--raw-iso", " 400"}, "Invalid --raw-iso value:  400 (auto or a whole number above 0)"},
        {"raw iso hexadecimal", {"--raw-iso", "0x190"}, "Invalid --raw-iso value: 0x190 (auto or a whole number above 0)"},
        // A rate known as a fraction: the refusal gives the decimal that stands for it.
        {"fps 24000/1001", {"--fps", "24000/1001"},
         "Invalid --fps value: 24000/1001 (a number from 1 to 120; write 24000/1001 as 23.976023976)"},
        {"fps 30000/1001", {"--fps", "30000/1001"},
         "Invalid --fps value: 30000/1001 (a number from 1 to 120; write 30000/1001 as 29.97002997)"},
        {"fps 50/1", {"--fps", "50/1"}, "Invalid --fps value: 50/1 (a number from 1 to 120; write 50/1 as 50)"},
        {"fps fraction outside", {"--fps", "1/1001"}, "Invalid --fps value: 1/1001 (a number from 1 to 120)"},
        {"speed fraction", {"--speed", "3/2"}, "Invalid --speed value: 3/2 (a number from 1 to 16; write 3/2 as 1.5)"},
    });
    // Values inside their ranges still export.
    const ProgramResult r = runProgram(
        exportArgs("h264") + QStringList{"--exposure", "1.5", "--wb", "5600", "--tint", "-2", "--fps", "25", "--speed",
                                         "2", "--quality", "1", "--bitrate", "2000000", "--anamorphic-factor", "1.5",
                                         "--anamorphic-direction", "h", "--bad-pixel-threshold", "40", "--lightness",
                                         "10", "--contrast", "-10", "--saturation", "5", "--profile", " High ",
                                         "--vsync", "1", "--show-fps", "0", "--false-color", "1", "--target-fps",
                                         "29.97", "--startup-frame", "3", "--pbo-mode", "off", "--isp-pbo-mode",
                                         "orphan"},
        dir_.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << r.log;
    EXPECT_TRUE(failureLines(r).empty());
    EXPECT_EQ(filesUnder(out_).size(), 1u);
}

// A sign is read only where negatives count (an exposure, a tint, the sliders); a crop margin, a
// size and a count have none, so "-5" and "+5" are refused there as any number out of its form is,
// instead of a negative margin cropping nothing without a word. Where negatives count they still do.
TEST_F(HeadlessCommandLine, NumbersTakeASignOnlyWhereNegativesCount) {
    std::vector<Row> renderRows, testRows;
    for (const char* margin : {"--crop-left", "--crop-top", "--crop-right", "--crop-bottom"}) {
        for (const char* value : {"-5", "-1", "+5"}) {
            renderRows.push_back({std::string(margin) + " " + value, {margin, value},
                                  std::string("Invalid ") + margin + " value: " + value +
                                      " (a whole number of pixels, 0 or more)"});
        }
    }
    for (const char* count : {"--isp-benchmark", "--raw-servo-gpu-benchmark"}) {
        for (const char* value : {"-1", "+2"}) {
            renderRows.push_back({std::string(count) + " " + value, {count, value},
                                  std::string("Invalid ") + count + " value: " + value + " (a whole number, 0 or more)"});
        }
    }
    for (const auto& [option, value, accepted] : {std::tuple{"--raw-benchmark", "-1", "a whole number, 0 or more"},
                                                  std::tuple{"--raw-benchmark", "+2", "a whole number, 0 or more"},
                                                  std::tuple{"--raw-width", "+16", "a whole number of pixels"},
                                                  std::tuple{"--raw-height", "-16", "a whole number of pixels"}}) {
        testRows.push_back({std::string(option) + " " + value, {option, value},
                            std::string("Invalid ") + option + " value: " + value + " (" + accepted + ")"});
    }
    expectRowsRefused(renderArgs(), renderRows);
    expectRowsRefused(rawTestArgs(), testRows);

    const ProgramResult r = runProgram(
        renderArgs() + QStringList{"--exposure", "-1.5", "--tint", "-2", "--lightness", "-50", "--contrast", "-10",
                                   "--saturation", "+5", "--crop-left", "0", "--crop-top", "2", "--crop-right", "0",
                                   "--crop-bottom", "2"},
        dir_.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(failureLines(r).empty()) << r.err.toStdString();
    EXPECT_TRUE(fs::is_regular_file(out_ / "frame.png"));
}

// The window's own options are checked against their help lines in the run modes too.
TEST_F(HeadlessCommandLine, WindowOptionsOutsideTheirHelpRangesAreRefused) {
    const struct {
        const char* option;
        std::vector<const char*> values;
        const char* refusal;  // "Invalid" or "Unsupported"
        const char* accepted;
    } options[] = {
        {"--vsync", {"nan", "2"}, "Invalid", "0 or 1"},
        {"--show-fps", {"12abc"}, "Invalid", "0 or 1"},
        {"--false-color", {""}, "Invalid", "0 or 1"},
        {"--target-fps", {"inf", "-1"}, "Invalid", "a number, 0 or more"},
        {"--startup-frame", {"-1", "1.5"}, "Invalid", "a frame number, 0 or more"},
        {"--pbo-mode", {"bogus"}, "Unsupported", "auto, persistent or off"},
        {"--isp-pbo-mode", {"bogus"}, "Unsupported", "auto, persistent, orphan or off"},
    };
    std::vector<Row> rows;
    for (const auto& option : options) {
        for (const char* value : option.values) {
            rows.push_back({option.option, {option.option, value},
                            std::string(option.refusal) + " " + option.option + " value: " + value + " (" +
                                option.accepted + ")"});
        }
    }
    expectRowsRefused(exportArgs(), rows);
    expectRowsRefused(renderArgs(), {{"render", {"--vsync", "2"}, "Invalid --vsync value: 2 (0 or 1)"}});
    expectRowsRefused(rawTestArgs(), {{"test", {"--target-fps", "-1"}, "Invalid --target-fps value: -1"}});
}

// A RAW level that is not a number is refused with the standard line in every mode, the window's
// too; a codec profile or bitrate the chosen format cannot take is refused before any export.
TEST_F(HeadlessCommandLine, RawLevelsProfilesAndBitratesAreRefusedUpFront) {
    const std::vector<Row> levels = {
        {"black text", {"--raw-black", "abc"}, "Invalid --raw-black value: abc (a number)"},
        {"white empty", {"--raw-white", ""}, "Invalid --raw-white value:  (a number)"},
        {"white trailing text", {"--raw-white", "12abc"}, "Invalid --raw-white value: 12abc (a number)"},
        {"black too large", {"--raw-black", "1e309"}, "Invalid --raw-black value: 1e309 (a number)"},
        {"white blank before", {"--raw-white", " 1000"}, "Invalid --raw-white value:  1000 (a number)"},
        {"black hexadecimal", {"--raw-black", "0x20"}, "Invalid --raw-black value: 0x20 (a number)"},
        {"white inf", {"--raw-white", "inf"}, "Invalid --raw-white value: inf (a number)"},
        {"black nan", {"--raw-black", "nan"}, "Invalid --raw-black value: nan (a number)"},
    };
    expectRowsRefused(renderArgs(), levels);
    expectRowsRefused(exportArgs(), {levels[0]});
    expectRowsRefused(rawTestArgs(), {levels[2]});
    expectRowsRefused({}, {levels[1]});  // the window

    const auto codecRows = [](const char* format) {
        return QStringList{"--format", QString::fromLatin1(format)};
    };
    expectRowsRefused(exportArgs(), {
        {"bogus profile", codecRows("h264") + QStringList{"--profile", "bogus"},
         "Unsupported --profile value: bogus (h264 takes baseline, main or high)"},
        {"10-bit profile for H.264", codecRows("h264-mov") + QStringList{"--profile", "main10"},
         "Unsupported --profile value: main10 (h264-mov takes baseline, main or high)"},
        {"H.264 profile for H.265", codecRows("h265") + QStringList{"--profile", "high"},
         "Unsupported --profile value: high (h265 takes main or main10)"},
        {"profile for ProRes", codecRows("prores-hq") + QStringList{"--profile", "main"},
         "Unsupported --profile value: main (prores-hq takes no --profile)"},
        {"bitrate too low", codecRows("h264") + QStringList{"--bitrate", "1"},
         "Invalid --bitrate value: 1 (a whole number from 1000 to 2147483647)"},
        {"bitrate for DNG", {"--bitrate", "5000000"}, "Invalid --bitrate value: 5000000 (dng takes no --bitrate)"},
        {"empty profile", codecRows("h264") + QStringList{"--profile", ""},
         "Unsupported --profile value:  (h264 takes baseline, main or high)"},
        {"blank profile for DNG", {"--profile", " "}, "Unsupported --profile value:   (dng takes no --profile)"},
    });
    // The profiles that fit their format export.
    const ProgramResult r = runProgram(exportArgs("h265") + QStringList{"--profile", "main10"}, dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.log;
    const std::vector<fs::path> files = filesUnder(out_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ffprobeVideoStream(files[0], "codec_name,profile"), "hevcxMain 10");
}

// Every word of a run mode's command line is used or refused: a word that is not an option is an
// input, wherever it stands, and fails as --input does; a value that looks like an option is a
// missing value.
TEST_F(HeadlessCommandLine, EveryWordIsUsedOrRefused) {
    const fs::path typo = dir_ / "c24_typo.qvxc";
    const fs::path notes = dir_.writeFile("notes.txt", "x");
    expectRowsRefused(exportArgs("h264"), {
        {"missing clip", {qpath(typo)}, "not found", typo.string()},
        {"text file", {qpath(notes)}, "Input is not a supported RAW source", notes.string()},
        {"stray value", {"--fps", "30", "40"}, "not found", (dir_ / "40").string()},
        {"option as a value", {"--output-name", "--fps", "30"}, "Missing value for --output-name"},
        {"one name for two exports", {"--input", qpath(clip_), "--output-name", "take"},
         "--output-name take names one export; 2 inputs are given"},
    });
    expectRowsRefused({"--headless-export", "--out", qpath(out_)},
                      {{"only a missing clip", {qpath(typo)}, "not found", typo.string()}});
    expectRowsRefused(renderArgs(), {{"second render input", {qpath(typo)},
                                      "Headless render takes one input; also given: " + typo.string()}});
    expectRowsRefused(rawTestArgs(), {{"word in the test", {"extra.raw16"}, "Unexpected argument: extra.raw16"}});

    // A clip before the mode word is exported beside --input's.
    const fs::path second = dir_ / "second.qvxc";
    ASSERT_FALSE(writeSyntheticClip(second, kWidth, kHeight, 2).empty());
    const ProgramResult r = runProgram(QStringList{qpath(second)} + exportArgs() + QStringList{"--range-end", "0"},
                                       dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.log;
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(out_)) folders.push_back(entry.path().filename().string());
    std::sort(folders.begin(), folders.end());
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].rfind("c24_f0-0_dng_", 0), 0u) << folders[0];
    EXPECT_EQ(folders[1].rfind("second_f0-0_dng_", 0), 0u) << folders[1];
}

TEST_F(HeadlessCommandLine, RangesAndFramesOutsideTheClipAreRefused) {
    const std::string clip = clip_.string();
    expectRowsRefused(exportArgs(), {
        {"start past the end", {"--range-start", "100"}, "--range-start 100 is past the last frame (24 frames: 0-23)",
         clip},
        {"start after end", {"--range-start", "10", "--range-end", "5"},
         "--range-start 10 is after --range-end 5 (24 frames: 0-23)", clip},
        {"start text", {"--range-start", "abc"}, "Invalid --range-start value: abc (a frame number, 0 or more)"},
        {"end empty", {"--range-end", ""}, "Invalid --range-end value:  (a frame number, 0 or more)"},
        {"start negative", {"--range-start", "-1"}, "Invalid --range-start value: -1 (a frame number, 0 or more)"},
    });
    expectRowsRefused(renderArgs(), {
        {"frame past the end", {"--frame", "100"}, "--frame 100 is outside the clip (24 frames: 0-23)", clip},
        {"frame negative", {"--frame", "-1"}, "Invalid --frame value: -1 (a frame number, 0 or more)"},
        {"frame text", {"--frame", "abc"}, "Invalid --frame value: abc (a frame number, 0 or more)"},
    });
    // Any whole number past the last frame means "to the end", also one no frame counter holds.
    for (const char* end : {"100", "99999999999", "1000000000000000000000000000000000000000"}) {
        SCOPED_TRACE(end);
        const ProgramResult r = runProgram(exportArgs() + QStringList{"--range-start", "20", "--range-end", end},
                                           dir_.path());
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.log;
        EXPECT_EQ(filesUnder(out_).size(), 4u + 1u);  // frames 20-23 and the manifest
        fs::remove_all(out_);
        fs::create_directory(out_);
    }
}

// An input that cannot be read is named with the system's reason; "not a supported RAW source"
// is kept for a file that is there but is no clip.
TEST_F(HeadlessCommandLine, InputsThatCannotBeReadSayWhy) {
    const fs::path missing = dir_ / "missing.qvxc";
    const fs::path longName = dir_ / (std::string(300, 'n') + ".qvxc");
    fs::path longPath = dir_.path();
    while (longPath.string().size() <= 4096) longPath /= std::string(200, 'd');
    longPath /= "clip.qvxc";
    const fs::path locked = dir_ / "locked" / "clip.qvxc";
    fs::create_directories(locked.parent_path());
    fs::copy_file(clip_, locked);
    const fs::path notes = dir_.writeFile("notes.txt", "x");
    const auto rows = [&](const char* mode) {
        return std::vector<Row>{
            {std::string(mode) + ": missing", {"--input", qpath(missing)}, "not found", missing.string()},
            {std::string(mode) + ": name too long", {"--input", qpath(longName)}, "file name too long",
             longName.string()},
            {std::string(mode) + ": path too long", {"--input", qpath(longPath)}, "file name too long",
             longPath.string()},
            {std::string(mode) + ": no clip", {"--input", qpath(notes)},
             mode == std::string("export") ? "Input is not a supported RAW source" : "Unsupported input source",
             notes.string()},
        };
    };
    expectRowsRefused({"--headless-export", "--out", qpath(out_)}, rows("export"));
    expectRowsRefused({"--headless-render", "--render-output", qpath(out_ / "frame.png")}, rows("render"));

    // A folder the user may not enter (root may enter any: the refusal is injected).
    const QProcessEnvironment denied =
        faultEnvironment(dir_.path(), {{QStringLiteral("QUORVEX_FAULT_STAT"), QStringLiteral("13:/locked/")}});
    expectRowsRefused({"--headless-export", "--out", qpath(out_)},
                      {{"export: permission denied", {"--input", qpath(locked)}, "permission denied", locked.string()}},
                      120000, denied);
    expectRowsRefused({"--headless-render", "--render-output", qpath(out_ / "frame.png")},
                      {{"render: permission denied", {"--input", qpath(locked)}, "permission denied", locked.string()}},
                      120000, denied);
    // A clip the user may not read (refused where it is opened).
    const QProcessEnvironment unreadable =
        faultEnvironment(dir_.path(), {{QStringLiteral("QUORVEX_FAULT_OPEN_READ"), QStringLiteral("13:/locked/")}});
    const std::string notReadable = "Failed to open input file: permission denied";
    expectRowsRefused({"--headless-export", "--out", qpath(out_)},
                      {{"export: clip not readable", {"--input", qpath(locked)}, notReadable, locked.string()}}, 120000,
                      unreadable);
    expectRowsRefused({"--headless-render", "--render-output", qpath(out_ / "frame.png")},
                      {{"render: clip not readable", {"--input", qpath(locked)}, notReadable, locked.string()}}, 120000,
                      unreadable);
}

// A value that begins with "-" is taken for an option unless it is a number; the refusal says so
// and how to name such a file instead of calling the value missing. The ways it names work.
TEST_F(HeadlessCommandLine, ValuesThatBeginWithADashSayHowToNameThem) {
    const fs::path dash = dir_ / "-lead.qvxc";
    fs::copy_file(clip_, dash);
    expectRowsRefused(exportArgs(), {
        {"input", {"--input", "-lead.qvxc"},
         "--input value may not begin with \"-\": -lead.qvxc (name it ./-lead.qvxc, or put it after --)"},
        {"output name", {"--output-name", "-dash"}, "--output-name value may not begin with \"-\": -dash"},
        {"output folder", {"--out", "-exports"}, "--out value may not begin with \"-\": -exports (name it ./-exports)"},
        {"number", {"--exposure", "-abc"}, "Invalid --exposure value: -abc (a number from -5 to 12)"},
        {"option where the value should be", {"--output-name", "--fps", "30"}, "Missing value for --output-name"},
    });
    expectRowsRefused(renderArgs(), {
        {"statistics", {"--render-stats", "-stats.json"},
         "--render-stats value may not begin with \"-\": -stats.json (name it ./-stats.json)"},
    });
    const ProgramResult r = runProgram({"--headless-export", "--input", "./-lead.qvxc", "--out", qpath(out_),
                                        "--range-end", "0", "--exposure", "-1", "--tint", "-5"},
                                       dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.log;
    const std::vector<fs::path> files = filesUnder(out_);
    ASSERT_EQ(files.size(), 2u);  // one frame and the manifest
    EXPECT_EQ(files[0].parent_path().filename().string().rfind("-lead_f0-0_dng_", 0), 0u) << files[0];
}

// "--" ends the options: every word after it is an input, also one that looks like an option.
TEST_F(HeadlessCommandLine, DoubleDashEndsTheOptions) {
    const fs::path dash = dir_ / "-dash.qvxc";
    fs::copy_file(clip_, dash);
    ProgramResult r = runProgram({"--headless-export", "--out", qpath(out_), "--range-end", "0", "--", "-dash.qvxc"},
                                 dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.log;
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(out_)) folders.push_back(entry.path().filename().string());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].rfind("-dash_f0-0_dng_", 0), 0u) << folders[0];
    fs::remove_all(out_ / folders[0]);

    r = runProgram({"--headless-render", "--render-output", qpath(out_ / "frame.png"), "--", "-dash.qvxc"}, dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.log;
    EXPECT_TRUE(fs::exists(out_ / "frame.png"));
    fs::remove(out_ / "frame.png");

    // Options after "--" are names of inputs, and fail as missing inputs do.
    expectRowsRefused({"--headless-export", "--out", qpath(out_), "--"}, {
        {"help after it", {"--help"}, "not found", (dir_ / "--help").string()},
        {"option after it", {"-dash.qvxc", "--fps", "30"}, "not found", (dir_ / "--fps").string()},
    });
}

TEST_F(HeadlessCommandLine, ExportSizeNeedsBothSidesAndSaysWhenItChanges) {
    expectRowsRefused(exportArgs("h264"), {
        {"width alone", {"--export-width", "320"}, "--export-width 320 needs --export-height"},
        {"height alone", {"--export-height", "180"}, "--export-height 180 needs --export-width"},
    });
    ProgramResult r = runProgram(exportArgs("h264") + QStringList{"--export-width", "3", "--export-height", "3"},
                                 dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const std::vector<std::string> lines = failureLines(r);
    ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
    EXPECT_NE(lines[0].find("note: export size 3x3 becomes 4x2"), std::string::npos) << lines[0];
    std::vector<fs::path> files = filesUnder(out_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ffprobeVideoStream(files[0], "width,height"), "4x2");

    fs::remove(files[0]);
    r = runProgram(exportArgs("h264") + QStringList{"--export-width", "320", "--export-height", "180"}, dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(failureLines(r).empty()) << r.err.toStdString();
    files = filesUnder(out_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ffprobeVideoStream(files[0], "width,height"), "320x180");
}

// "." and ".." name no file of their own: refused as the render settings dialog refuses them, in
// every format (blanks around them are trimmed as around any name), before anything is written;
// so is an empty name, which would otherwise be taken silently as none.
TEST_F(HeadlessCommandLine, OutputNamesThatAreNoFileNameAreRefused) {
    const std::string refusal = "Invalid file name. It cannot be \".\" or \"..\"";
    for (const char* format : {"h264", "dng", "qvxc"}) {
        SCOPED_TRACE(format);
        expectRowsRefused(exportArgs(format), {
            {"dot", {"--output-name", "."}, "--output-name .: " + refusal},
            {"dot dot", {"--output-name", ".."}, "--output-name ..: " + refusal},
            {"dot dot in blanks", {"--output-name", " .. "}, "--output-name ..: " + refusal},
            {"empty", {"--output-name", ""}, "--output-name \"\": Invalid file name. It cannot be empty"},
            {"blanks", {"--output-name", "  "}, "--output-name \"  \": Invalid file name. It cannot be empty"},
        });
    }
}

// A FIFO with no writer would block whoever opens it for reading: each run must refuse it at
// once. The wait is bounded, so a run that hangs fails the test instead of stopping the suite.
TEST_F(HeadlessCommandLine, SideFilesThatAreFifosFailAtOnce) {
    const fs::path fifo = dir_ / "side.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const QString f = qpath(fifo);
    const std::string notRegular = fifo.string() + ": not a regular file";
    constexpr int kBoundMs = 20000;
    expectRowsRefused(exportArgs(), {{"calibration", {"--raw-correction", "1", "--raw-calib", f}, notRegular}}, kBoundMs);
    expectRowsRefused(renderArgs(), {{"render calibration", {"--raw-correction", "1", "--raw-calib", f}, notRegular}},
                      kBoundMs);
    expectRowsRefused({"--headless-render", "--render-raw", "--raw-width", "8", "--raw-height", "4", "--render-output",
                       qpath(out_ / "raw.png")},
                      {{"bare raw input", {"--input", f}, "Failed to open bare RAW input: not a regular file",
                        fifo.string()}},
                      kBoundMs);
    QStringList rawTest = rawTestArgs();
    rawTest[rawTest.indexOf(QStringLiteral("--raw-input")) + 1] = f;
    expectRowsRefused(rawTest, {{"test input", {}, notRegular}}, kBoundMs);
}

// An output that is there and is no regular file (a FIFO, a device, a pipe behind /dev/stdout) is
// opened and written in place, never replaced: it is still what it was after the run, and its
// reader got the output; a render that fails writes nothing into it. /dev/stdout and /dev/fd/N,
// also through links, write through the descriptor the shell gave, at its offset: into that very
// file, after what it held, between the shell's own lines, into a socket.
TEST_F(HeadlessCommandLine, OutputsThatAreNoRegularFileAreWrittenInPlace) {
    const std::vector<OutputRow> rows = {
        {"statistics into a FIFO", Output::Statistics, Target::Fifo},
        {"statistics into a pipe", Output::Statistics, Target::StdoutPipe},
        {"statistics into standard output sent to a file", Output::Statistics, Target::StdoutFile},
        {"statistics of a failed render into a FIFO", Output::Statistics, Target::Fifo, true},
        {"statistics of a failed render into a pipe", Output::Statistics, Target::StdoutPipe, true},
        {"image into a FIFO", Output::Image, Target::Fifo},
        {"image into a link to /dev/null", Output::Image, Target::LinkToDevNull},
        {"raw frame into a FIFO", Output::RawFrame, Target::Fifo},
        {"raw frame into /dev/null", Output::RawFrame, Target::DevNull},
        {"raw frame into a pipe", Output::RawFrame, Target::StdoutPipe},
        {"raw frame into standard output sent to a file", Output::RawFrame, Target::StdoutFile},
        {"statistics appended to a file", Output::Statistics, Target::StdoutAppended},
        {"statistics amid the shell's lines", Output::Statistics, Target::StdoutAmidTheShellsLines},
        {"statistics after the program's own lines", Output::Statistics, Target::StdoutWithErrors},
        {"statistics into a descriptor open for appending", Output::Statistics, Target::AppendDescriptor},
        {"statistics into a socket", Output::Statistics, Target::StdoutSocket},
        {"statistics of a failed render appended to a file", Output::Statistics, Target::StdoutAppended, true},
        {"statistics of a failed render amid the shell's lines", Output::Statistics,
         Target::StdoutAmidTheShellsLines, true},
        {"statistics of a failed render after the program's own lines", Output::Statistics,
         Target::StdoutWithErrors, true},
        {"raw frame appended to a file", Output::RawFrame, Target::StdoutAppended},
        {"raw frame amid the shell's lines", Output::RawFrame, Target::StdoutAmidTheShellsLines},
        {"raw frame into a descriptor open for appending", Output::RawFrame, Target::AppendDescriptor},
        {"raw frame into a socket", Output::RawFrame, Target::StdoutSocket},
        {"statistics through a link to standard output", Output::Statistics, Target::LinkToStdoutAppended},
        {"image through a link to standard output", Output::Image, Target::LinkToStdoutAppended},
        {"raw frame through a link to standard output", Output::RawFrame, Target::LinkToStdoutAppended},
        {"statistics of a failed render through a link to standard output", Output::Statistics,
         Target::LinkToStdoutAppended, true},
        {"statistics through links to /proc/thread-self/fd/1", Output::Statistics, Target::LinksToThreadSelfAppended},
        {"statistics through a link to standard error", Output::Statistics, Target::LinkToStderrAppended},
    };
    for (const OutputRow& row : rows) expectWrittenInPlace(row);
}

// The image through a link to /dev/stdout and the statistics through /dev/stdout both go through
// the one descriptor, in turn: the file the shell opened holds the image, then the statistics, and
// neither replaces the file under the other.
TEST_F(HeadlessCommandLine, TheImageAndItsStatisticsThroughOneDescriptorFollowEachOther) {
    const fs::path link = dir_ / "to-standard-output.png";
    fs::create_symlink("/dev/stdout", link);
    const fs::path both = dir_ / "both";
    QProcess program;
    const QProcessEnvironment env = programEnvironment(dir_.path());
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(qpath(dir_.path()));
    program.start(QStringLiteral("/bin/sh"),
                  QStringList{"-c", "\"$0\" \"$@\" > both", QStringLiteral(QUORVEX_PROGRAM_PATH), "--headless-render",
                              "--input", qpath(clip_), "--render-output", qpath(link), "--render-stats", "/dev/stdout"});
    const ProgramResult r = finishProgram(program, env, 120000);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const std::string bytes = readFileBytes(both);
    EXPECT_TRUE(holdsTheOutput(Output::Image, bytes)) << bytes.size() << " bytes";
    const size_t statistics = bytes.rfind("{\n  \"width\"");
    ASSERT_NE(statistics, std::string::npos) << "the statistics are lost";
    EXPECT_TRUE(holdsTheOutput(Output::Statistics, bytes.substr(statistics)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
}

// /dev/fd/N names one of the descriptors the shell gave the program, and only those: a number the
// shell left closed (also one it opened and closed again) is no output, whatever the program
// itself has open there (its log, its signal pipe): "Bad file descriptor", exit 2, and the output
// goes nowhere, for every output and every way of naming the number.
TEST_F(HeadlessCommandLine, DescriptorsTheShellDidNotGiveAreNoOutputs) {
    const fs::path link = dir_ / "to-descriptor-5.png";
    fs::create_symlink("/dev/fd/5", link);
    const struct {
        Output output;
        QString name;
        std::string failure;
    } rows[] = {
        {Output::Statistics, "/dev/fd/3", "Failed to open render stats: "},
        {Output::Statistics, "/dev/fd/4", "Failed to open render stats: "},
        {Output::Statistics, "/dev/fd/5", "Failed to open render stats: "},
        {Output::Statistics, "/dev/fd/6", "Failed to open render stats: "},
        {Output::Statistics, "/proc/self/fd/5", "Failed to open render stats: "},
        {Output::Image, qpath(link), "Failed to save output image: "},
        {Output::RawFrame, "/dev/fd/4", "failed to open raw output: "},
        {Output::RawFrame, "/dev/fd/5", "failed to open raw output: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        QProcess program;
        const QProcessEnvironment env = programEnvironment(dir_.path());
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(qpath(dir_.path()));
        // 5 opened and closed again; the others never given.
        program.start(QStringLiteral("/bin/sh"),
                      QStringList{"-c", "exec 3>&- 4>&- 6>&- 7>&- 8>&- 9>&- 5>opened; exec 5>&-; exec \"$0\" \"$@\"",
                                  QStringLiteral(QUORVEX_PROGRAM_PATH)} +
                          argsWritingTo(row.output, row.name));
        const ProgramResult r = finishProgram(program, env, 120000);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        const std::vector<std::string> lines = failureLines(r);
        ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
        EXPECT_NE(lines[0].find(row.failure + row.name.toStdString() + ": Bad file descriptor"), std::string::npos)
            << lines[0];
        EXPECT_EQ(r.log.find("\"height\": 16"), std::string::npos) << "the statistics went into the log";
        EXPECT_EQ(r.log.find("PNG"), std::string::npos) << "the image went into the log";
        EXPECT_EQ(readFileBytes(dir_ / "opened"), "");
        fs::remove_all(out_);
        fs::create_directory(out_);
    }
}

// A file that cannot be replaced, because its name is a mount point (a file bound into a
// container: `docker run -v $PWD/frame.png:/out/frame.png`), is written in place: the bound file
// takes the output, and nothing is left beside the name. Bound in a mount namespace of the run's
// own, so the name outside it is the file that was there all along.
TEST_F(HeadlessCommandLine, OutputsBoundOverTheirNameAreWrittenInPlace) {
    {
        const fs::path probeFile = dir_.writeFile("probe", "");
        const OwnMountProbe probe = probeOwnMountNamespace({"--bind", qpath(probeFile), qpath(probeFile)});
        if (probe.refused) GTEST_SKIP() << "not permitted to bind a file in a mount namespace (needs root): " << probe.why;
        if (!probe.works) FAIL() << "cannot bind a file in a mount namespace: " << probe.why;
        fs::remove(probeFile);
    }
    for (const Output output : {Output::Image, Output::Statistics, Output::RawFrame}) {
        const std::string name = output == Output::Image ? "bound.png" : output == Output::Statistics ? "bound.json"
                                                                                                       : "bound.raw16";
        SCOPED_TRACE(name);
        const fs::path bound = dir_.writeFile("source-" + name, "earlier, longer than the statistics ... " +
                                                                    std::string(400, '.'));
        const fs::path target = out_ / name;
        std::ofstream(target) << "placeholder";
        QProcess program;
        const QProcessEnvironment env = programEnvironment(dir_.path());
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(qpath(dir_.path()));
        program.start(QStringLiteral("unshare"),
                      QStringList{"-m", "--propagation", "private", "sh", "-c",
                                  "mount --bind \"$1\" \"$2\" || exit 100; shift 2; exec \"$@\"", "sh", qpath(bound),
                                  qpath(target), QStringLiteral(QUORVEX_PROGRAM_PATH)} +
                          argsWritingTo(output, qpath(target)));
        const ProgramResult r = finishProgram(program, env, 120000);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(failureLines(r).empty()) << r.err.toStdString();
        EXPECT_TRUE(holdsTheOutput(output, readFileBytes(bound))) << readFileBytes(bound);
        EXPECT_EQ(readFileBytes(target), "placeholder");
        std::vector<fs::path> left = filesUnder(out_);
        std::sort(left.begin(), left.end());
        std::vector<fs::path> expected = {target};
        if (output == Output::Statistics) expected = {out_ / "bound.json", out_ / "frame.png"};
        EXPECT_EQ(left, expected);
        fs::remove_all(out_);
        fs::create_directory(out_);
    }
}

// The same where the system refuses the rename as it does for a mount point or across mounts
// (injected): the file takes the output in place. Any other refusal fails the run in the system's
// words and leaves the file as it was, with nothing beside it.
TEST_F(HeadlessCommandLine, OutputsWhoseRenameIsRefusedAreWrittenInPlaceOrLeftAsTheyWere) {
    const fs::path image = out_ / "frame.png", stats = out_ / "stats.json", raw = out_ / "frame.raw16";
    const struct {
        const char* name;
        int error;
        QStringList args;
        std::vector<std::pair<fs::path, Output>> outputs;
    } rows[] = {
        {"image and statistics across mounts", EXDEV,
         {"--headless-render", "--input", qpath(clip_), "--render-output", qpath(image), "--render-stats", qpath(stats)},
         {{image, Output::Image}, {stats, Output::Statistics}}},
        {"raw frame on a mount point", EBUSY, argsWritingTo(Output::RawFrame, qpath(raw)), {{raw, Output::RawFrame}}},
        {"image refused", EACCES,
         {"--headless-render", "--input", qpath(clip_), "--render-output", qpath(image)},
         {{image, Output::Image}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<ino_t> inodes;
        for (const auto& [file, output] : row.outputs) {
            std::ofstream(file) << "earlier, longer than the statistics ... " << std::string(400, '.');
            struct stat status {};
            ASSERT_EQ(::stat(file.c_str(), &status), 0);
            inodes.push_back(status.st_ino);
        }
        const ProgramResult r = runProgram(
            row.args, dir_.path(),
            faultEnvironment(dir_.path(), {{QStringLiteral("QUORVEX_FAULT_RENAME_FILE"),
                                            QString::number(row.error) + ":" + qpath(out_) + "/"}}));
        ASSERT_TRUE(r.finished);
        for (size_t i = 0; i < row.outputs.size(); ++i) {
            const auto& [file, output] = row.outputs[i];
            struct stat after {};
            ASSERT_EQ(::stat(file.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, inodes[i]) << file;
            if (row.error == EACCES) {
                EXPECT_EQ(readFileBytes(file).rfind("earlier", 0), 0u) << file;
            } else {
                EXPECT_TRUE(holdsTheOutput(output, readFileBytes(file))) << file;
            }
        }
        EXPECT_EQ(filesUnder(out_).size(), row.outputs.size());
        if (row.error == EACCES) {
            EXPECT_EQ(r.exitCode, 2);
            const std::vector<std::string> lines = failureLines(r);
            ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
            EXPECT_NE(lines[0].find("Failed to save output image: " + image.string() + ": Permission denied"),
                      std::string::npos)
                << lines[0];
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
        fs::remove_all(out_);
        fs::create_directory(out_);
    }
}

// A file the user may write, in a folder the user may not (so no new file can be made beside
// it), is written in place, as it was before files were replaced: the same file, its mode kept.
// A name nothing has there is refused as before. Run as root, the program runs without the
// capabilities that pass over permissions, so the folder's mode holds for it as for a user.
TEST_F(HeadlessCommandLine, FilesInAFolderTheUserCannotWriteAreWrittenInPlace) {
    const fs::path folder = dir_ / "not-yours";
    fs::create_directory(folder);
    const fs::path image = folder / "frame.png", stats = folder / "stats.json", raw = folder / "frame.raw16";
    for (const fs::path& file : {image, stats, raw}) {
        std::ofstream(file) << "earlier";
        fs::permissions(file, fs::perms(0666));
    }
    fs::permissions(folder, fs::perms(0555));
    struct Restore {
        fs::path folder;
        ~Restore() { fs::permissions(folder, fs::perms(0755)); }
    } restore{folder};
    // 11: the folder refuses a new file, as it must; anything else: no such user can be had.
    if (std::string why; !userShellAnswers({"touch \"$1\" 2>/dev/null && exit 10; exit 11", "sh", qpath(folder / "probe")},
                                           11, why)) {
        GTEST_SKIP() << "cannot run the program as a user whom the folder refuses: " << why;
    }
    const struct {
        const char* name;
        QStringList args;
    } rows[] = {
        {"image and statistics",
         {"--headless-render", "--input", qpath(clip_), "--render-output", qpath(image), "--render-stats",
          qpath(stats)}},
        {"raw frame", argsWritingTo(Output::RawFrame, qpath(raw))},
    };
    const std::vector<FileInPlace> files =
        filesBeforeTheRun({{Output::Image, image}, {Output::Statistics, stats}, {Output::RawFrame, raw}});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ProgramResult r = runAsAUser(row.args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    expectEachWrittenInPlace(files);
    EXPECT_EQ(filesUnder(folder).size(), 3u);

    // A name nothing has in that folder cannot be made.
    const ProgramResult r =
        runAsAUser({"--headless-render", "--input", qpath(clip_), "--render-output", qpath(folder / "new.png")});
    EXPECT_EQ(r.exitCode, 2);
    const std::vector<std::string> lines = failureLines(r);
    ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
    EXPECT_NE(lines[0].find("Failed to save output image: " + (folder / "new.png").string() + ": Permission denied"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(filesUnder(folder).size(), 3u);

    // Nor a folder for the RAW frame under one the user may not enter: said, in one line.
    const fs::path shut = dir_ / "shut";
    fs::create_directory(shut);
    fs::permissions(shut, fs::perms::none);
    const struct Reopen {
        fs::path folder;
        ~Reopen() { fs::permissions(folder, fs::perms(0755)); }
    } reopen{shut};
    const ProgramResult unmade = runAsAUser(argsWritingTo(Output::RawFrame, qpath(shut / "new" / "frame.raw16")));
    EXPECT_EQ(unmade.exitCode, 2) << unmade.err.toStdString();
    const std::vector<std::string> rawLines = failureLines(unmade);
    ASSERT_EQ(rawLines.size(), 1u) << unmade.err.toStdString();
    EXPECT_NE(rawLines[0].find("failed to create output directory: " + (shut / "new").string() + ": Permission denied"),
              std::string::npos)
        << rawLines[0];
}

// Another user's file in a shared sticky folder (as /tmp), which the user may write: the new file
// can be made beside it but not renamed over it, so the file itself takes the output, its owner,
// inode and mode kept, as a shell's ">" writes it. A render that fails leaves it as it was.
TEST_F(HeadlessCommandLine, AnotherUsersFileInAStickyFolderIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
    constexpr uid_t kFolderOwner = 65533, kFileOwner = 65534;
    const fs::path folder = dir_ / "shared";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), kFolderOwner, kFolderOwner), 0);
    fs::permissions(folder, fs::perms(01777));
    const fs::path image = folder / "frame.png", stats = folder / "stats.json", raw = folder / "frame.raw16";
    for (const fs::path& file : {image, stats, raw, folder / "probe"}) {
        std::ofstream(file) << "earlier";
        ASSERT_EQ(::chown(file.c_str(), kFileOwner, kFileOwner), 0);
        fs::permissions(file, fs::perms(0666));
    }
    // 11: the rename over the other user's file is refused, as it must be; anything else: no such
    // user can be had.
    if (std::string why; !userShellAnswers({"echo new > \"$1.new\" && mv \"$1.new\" \"$1\" 2>/dev/null && exit 10; "
                                            "rm -f \"$1.new\"; exit 11",
                                            "sh", qpath(folder / "probe")},
                                           11, why)) {
        GTEST_SKIP() << "cannot run the program as a user whom the sticky folder refuses: " << why;
    }
    fs::remove(folder / "probe");
    const std::vector<FileInPlace> files =
        filesBeforeTheRun({{Output::Image, image}, {Output::Statistics, stats}, {Output::RawFrame, raw}});

    const QStringList render = {"--headless-render", "--input", qpath(clip_), "--render-output", qpath(image),
                                "--render-stats", qpath(stats)};
    const ProgramResult failed = runAsAUser(render + QStringList{"--crop-left", "40"});
    EXPECT_EQ(failed.exitCode, 2) << failed.err.toStdString();
    EXPECT_EQ(readFileBytes(image), "earlier");
    EXPECT_EQ(readFileBytes(stats), "earlier");

    for (const QStringList& args : {render, argsWritingTo(Output::RawFrame, qpath(raw))}) {
        const ProgramResult r = runAsAUser(args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(failureLines(r).empty()) << r.err.toStdString();
    }
    expectEachWrittenInPlace(files);
    EXPECT_EQ(filesUnder(folder).size(), 3u);
}

// A new file whose data cannot be synced (an I/O error; on NFS a full disk or quota is first told
// there) takes no name: the run fails in the system's words, the file there stays as it was and
// nothing is left beside it. A file system that cannot sync at all (EINVAL) is no failure.
TEST_F(HeadlessCommandLine, OutputsWhoseSyncFailsLeaveTheFileAsItWas) {
    const fs::path failing = out_ / "failing";
    const struct {
        Output output;
        const char* name;
        const char* failure;
    } outputs[] = {
        {Output::Image, "frame.png", "Failed to save output image: "},
        {Output::Statistics, "stats.json", "Failed to write render stats: "},
        {Output::RawFrame, "frame.raw16", "failed to write raw output: "},
    };
    for (const auto& output : outputs) {
        for (const int error : {EIO, EINVAL}) {
            SCOPED_TRACE(std::string(output.name) + " " + std::strerror(error));
            fs::create_directories(failing);
            const fs::path file = failing / output.name;
            const std::string earlier = "earlier " + std::string(400, '.');
            std::ofstream(file) << earlier;
            struct stat before {};
            ASSERT_EQ(::stat(file.c_str(), &before), 0);
            const ProgramResult r = runProgram(
                argsWritingTo(output.output, qpath(file)), dir_.path(),
                faultEnvironment(dir_.path(), {{QStringLiteral("QUORVEX_FAULT_FSYNC"),
                                                QString::number(error) + ":" + qpath(failing) + "/"}}));
            ASSERT_TRUE(r.finished);
            EXPECT_EQ(filesUnder(failing), std::vector<fs::path>{file});
            if (error == EINVAL) {
                EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
                EXPECT_TRUE(holdsTheOutput(output.output, readFileBytes(file)));
            } else {
                EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
                const std::vector<std::string> lines = failureLines(r);
                ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
                EXPECT_NE(lines[0].find(output.failure), std::string::npos) << lines[0];
                EXPECT_NE(lines[0].find(": Input/output error (log: "), std::string::npos) << lines[0];
                EXPECT_EQ(readFileBytes(file), earlier);
                struct stat after {};
                ASSERT_EQ(::stat(file.c_str(), &after), 0);
                EXPECT_EQ(after.st_ino, before.st_ino);
            }
            fs::remove_all(out_);
            fs::create_directory(out_);
        }
    }
}

// Where the name cannot take a new file (here the rename refused as over a mount point), the file
// is written in place. When that fails once the first bytes are down, or its sync fails, none of
// the old content is left to restore, and the line says the file is partly overwritten; a write
// that fails at its first byte leaves the file as it was and says only why.
TEST_F(HeadlessCommandLine, AWriteInPlaceThatFailsMidwaySaysTheFileIsPartlyOverwritten) {
    const fs::path failing = out_ / "failing";
    const struct {
        const char* fault;
        bool partly;
    } faults[] = {
        {"QUORVEX_FAULT_WRITE_MIDWAY", true},
        {"QUORVEX_FAULT_FSYNC", true},
        {"QUORVEX_FAULT_WRITE", false},
    };
    for (const Output output : {Output::Image, Output::Statistics}) {
        for (const auto& fault : faults) {
            const fs::path file = failing / (output == Output::Image ? "frame.png" : "stats.json");
            SCOPED_TRACE(file.filename().string() + " " + fault.fault);
            fs::create_directories(failing);
            const std::string earlier = "earlier " + std::string(4000, '.');
            std::ofstream(file) << earlier;
            struct stat before {};
            ASSERT_EQ(::stat(file.c_str(), &before), 0);
            const ProgramResult r = runProgram(
                argsWritingTo(output, qpath(file)), dir_.path(),
                faultEnvironment(dir_.path(),
                                 {{QStringLiteral("QUORVEX_FAULT_RENAME_FILE"), QString::number(EBUSY) + ":" + qpath(failing) + "/"},
                                  {QString::fromLatin1(fault.fault), QString::number(EIO) + ":" + qpath(file)}}));
            ASSERT_TRUE(r.finished);
            EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
            const std::vector<std::string> lines = failureLines(r);
            ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
            const std::string partly = ": Input/output error; the file is partly overwritten (log: ";
            const std::string bytes = readFileBytes(file);
            if (fault.partly) {
                EXPECT_NE(lines[0].find(partly), std::string::npos) << lines[0];
                EXPECT_NE(bytes, earlier);
            } else {
                EXPECT_NE(lines[0].find(": Input/output error (log: "), std::string::npos) << lines[0];
                EXPECT_EQ(bytes, earlier);
            }
            struct stat after {};
            ASSERT_EQ(::stat(file.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(filesUnder(failing), std::vector<fs::path>{file});
            fs::remove_all(out_);
            fs::create_directory(out_);
        }
    }
}

// A loop of links named as an output is refused as the shell refuses it, and every link stays:
// two links naming each other, three in a ring, a link into a loop, a folder that is a loop.
TEST_F(HeadlessCommandLine, ALoopOfLinksIsRefusedAndKept) {
    const std::vector<std::pair<std::string, std::string>> links = {
        {"a.png", "b.png"}, {"b.png", "a.png"},                      // two
        {"x.png", "y.png"}, {"y.png", "z.png"}, {"z.png", "x.png"},  // three
        {"into.png", "a.png"},                                       // into a loop
        {"d1", "d2"},       {"d2", "d1"},                            // a folder
    };
    for (const auto& [link, target] : links) fs::create_symlink(target, dir_ / link);
    for (const Output output : {Output::Image, Output::Statistics, Output::RawFrame}) {
        for (const char* name : {"a.png", "x.png", "into.png", "d1/frame.png"}) {
            SCOPED_TRACE(std::string(name) + " as output " + std::to_string(static_cast<int>(output)));
            const ProgramResult r = runProgram(argsWritingTo(output, qpath(dir_ / name)), dir_.path());
            ASSERT_TRUE(r.finished);
            EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
            const std::vector<std::string> lines = failureLines(r);
            ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
            EXPECT_NE(lines[0].find(": Too many levels of symbolic links"), std::string::npos) << lines[0];
            for (const auto& [link, target] : links) {
                EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / link))) << link;
                EXPECT_EQ(fs::read_symlink(dir_ / link), target) << link;
            }
            fs::remove_all(out_);
            fs::create_directory(out_);
        }
    }
}

// A descriptor of another process, named as /proc/<pid>/fd/N (or through a link to it), is never
// taken from under that process: a file it holds is written in place, the same file at the same
// place (also one deleted meanwhile: never a new file named after what the link reads), a FIFO and
// a pipe take the output as their readers do, and a socket, which cannot be opened by its name,
// is refused in one line.
TEST_F(HeadlessCommandLine, AnotherProcesssDescriptorsAreWrittenThroughOrRefused) {
    const fs::path held = dir_.writeFile("held.json", "earlier " + std::string(400, '.'));
    const fs::path gone = dir_.writeFile("gone.json", "earlier " + std::string(400, '.'));
    const FifoReader fifo(dir_ / "fifo");
    ASSERT_GE(fifo.fd, 0);
    int socket[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socket), 0);
    QProcess holder;  // holds 3 on held.json, 4 on gone.json, 5 on the FIFO, 6 on the socket, 1 on a pipe
    const int end = socket[1];
    // dup2 onto itself would keep the close-on-exec flag.
    holder.setChildProcessModifier([end] { end == 6 ? ::fcntl(6, F_SETFD, 0) : ::dup2(end, 6); });
    holder.setWorkingDirectory(qpath(dir_.path()));
    holder.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 3>>held.json 4>>gone.json 5>fifo; exec sleep 300")});
    ASSERT_TRUE(holder.waitForStarted(10000));
    ::close(socket[1]);
    const std::string fds = "/proc/" + std::to_string(holder.processId()) + "/fd/";
    // Its descriptors are all open once the shell has become sleep.
    ASSERT_TRUE(waitUntil(holder, [&] { return readFileBytes("/proc/" + std::to_string(holder.processId()) + "/comm") == "sleep\n"; }));
    struct stat heldBefore {};
    ASSERT_EQ(::stat(held.c_str(), &heldBefore), 0);
    fs::remove(gone);
    fs::create_symlink(fds + "3", dir_ / "link-to-held.json");
    const auto namesIn = [this] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.path())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const fs::path logs = dir_ / "logs";
    fs::create_directory(logs);
    const std::vector<std::string> namesBefore = namesIn();

    const struct {
        const char* name;
        std::string path;
        Output output;
        std::function<std::string()> received;  // what the holder's file, FIFO or pipe got
    } rows[] = {
        {"a file it holds", fds + "3", Output::Statistics, [&] { return readFileBytes(held); }},
        {"a file it holds, through a link", qpath(dir_ / "link-to-held.json").toStdString(), Output::RawFrame,
         [&] { return readFileBytes(held); }},
        {"a file it holds, deleted", fds + "4", Output::Statistics, [&] { return readFileBytes(fds + "4"); }},
        {"a FIFO", fds + "5", Output::Statistics,
         [&] {
             std::string bytes;
             while (fifo.readPage(bytes)) {
             }
             return bytes;
         }},
        {"a pipe", fds + "1", Output::Statistics,
         [&] {
             holder.waitForReadyRead(10000);
             return holder.readAllStandardOutput().toStdString();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ProgramResult r = runProgram(argsWritingTo(row.output, QString::fromStdString(row.path)), logs);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(failureLines(r).empty()) << r.err.toStdString();
        const std::string received = row.received();
        EXPECT_TRUE(holdsTheOutput(row.output, received)) << received.size() << " bytes: " << received;
        EXPECT_EQ(namesIn(), namesBefore);
        struct stat heldAfter {};
        ASSERT_EQ(::stat(held.c_str(), &heldAfter), 0);
        EXPECT_EQ(heldAfter.st_ino, heldBefore.st_ino);
        fs::remove_all(out_);
        fs::create_directory(out_);
    }
    const ProgramResult refused =
        runProgram(argsWritingTo(Output::Statistics, QString::fromStdString(fds + "6")), logs);
    EXPECT_EQ(refused.exitCode, 2) << refused.err.toStdString();
    const std::vector<std::string> lines = failureLines(refused);
    ASSERT_EQ(lines.size(), 1u) << refused.err.toStdString();
    EXPECT_NE(lines[0].find(": No such device or address (log: "), std::string::npos) << lines[0];
    EXPECT_EQ(namesIn(), namesBefore);
    ::close(socket[0]);
    holder.kill();
    holder.waitForFinished(10000);
}

// The image and its statistics must be two files: one name for both (as typed, with "./", through
// a link, a hard link, a name nothing has yet, the shell's descriptor opened on the image's file)
// is refused before anything is written, and what the file held stays.
TEST_F(HeadlessCommandLine, TheImageAndItsStatisticsNeedTwoFiles) {
    const fs::path same = dir_.writeFile("same.png", "earlier");
    fs::create_symlink("same.png", dir_ / "link.png");
    fs::create_hard_link(same, dir_ / "hard.png");
    const struct {
        const char* name;
        QString image;
        QString stats;
        const char* shell = "\"$0\" \"$@\"";
    } rows[] = {
        {"one name", "same.png", "same.png"},
        {"with and without ./", "./same.png", "same.png"},
        {"a link", "link.png", "same.png"},
        {"a hard link", "hard.png", "same.png"},
        {"a name nothing has yet", "new.png", "new.png"},
        {"standard output sent to the image's file", "same.png", "/dev/stdout", "\"$0\" \"$@\" >> same.png"},
    };
    const auto listing = [this] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.path())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    fs::create_directory(dir_ / "logs");
    const std::vector<std::string> before = listing();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QProcess program;
        const QProcessEnvironment env = programEnvironment(dir_.path() / "logs");
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(qpath(dir_.path()));
        program.start(QStringLiteral("/bin/sh"),
                      QStringList{"-c", QString::fromLatin1(row.shell), QStringLiteral(QUORVEX_PROGRAM_PATH),
                                  "--headless-render", "--input", qpath(clip_), "--render-output", row.image,
                                  "--render-stats", row.stats});
        const ProgramResult r = finishProgram(program, env, 120000);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        const std::vector<std::string> lines = failureLines(r);
        ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
        EXPECT_NE(lines[0].find("; the image and its statistics need two files (log: "), std::string::npos) << lines[0];
        EXPECT_EQ(readFileBytes(same), "earlier");
        EXPECT_EQ(listing(), before);
    }
}

// A device node of the test's own (the null device, made where the test may remove it) stands for
// /dev/null, which a wrong program would replace; making one needs root.
TEST_F(HeadlessCommandLine, OutputsThatAreDevicesAreWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    for (const OutputRow& row : {OutputRow{"statistics into a device", Output::Statistics, Target::Device},
                                 OutputRow{"image into a device", Output::Image, Target::Device},
                                 OutputRow{"raw frame into a device", Output::RawFrame, Target::Device}}) {
        expectWrittenInPlace(row);
    }
    // A device that takes no bytes (the full device): the render says why and exits 2.
    const fs::path full = dir_ / "full.json";
    ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    const ProgramResult r = runProgram(argsWritingTo(Output::Statistics, qpath(full)), dir_.path());
    EXPECT_EQ(r.exitCode, 2);
    const std::vector<std::string> lines = failureLines(r);
    ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
    EXPECT_NE(lines[0].find("Failed to write render stats: " + full.string() + ": No space left on device"),
              std::string::npos)
        << lines[0];
    struct stat after {};
    ASSERT_EQ(::lstat(full.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
}

// A file named ".qvxc" that holds no clip says so, in front of the decoder's reason, in both
// modes; one that cannot be read keeps the system's reason (InputsThatCannotBeReadSayWhy).
TEST_F(HeadlessCommandLine, FilesThatHoldNoClipSaySo) {
    std::mt19937 random(7);
    std::string noise(3 * 4096, '\0');
    for (char& byte : noise) byte = static_cast<char>(random() & 0xff);
    std::string prose;
    while (prose.size() < 8192) prose += "Lorem ipsum dolor sit amet, consectetur adipiscing elit.\n";
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } files[] = {
        {"empty", "", "file is smaller than its header"},
        {"short text", "shot list\n", "file is smaller than its header"},
        {"long text", prose, "frame width or height is 65536 or more"},
        {"random bytes", noise, "frame width or height is 65536 or more"},
    };
    std::vector<Row> exportRows, renderRows;
    for (const auto& file : files) {
        const std::string path = dir_.writeFile(std::string(file.name) + ".qvxc", file.bytes).string();
        const std::string reason = std::string("Failed to open input file: not a QVXC clip (") + file.reason + ")";
        exportRows.push_back({std::string("export: ") + file.name, {"--input", QString::fromStdString(path)}, reason,
                              path});
        renderRows.push_back({std::string("render: ") + file.name, {"--input", QString::fromStdString(path)}, reason,
                              path});
    }
    expectRowsRefused({"--headless-export", "--out", qpath(out_)}, exportRows);
    expectRowsRefused({"--headless-render", "--render-output", qpath(out_ / "frame.png")}, renderRows);
}

// A clip's path with a line break, a tab or a terminal's escape in it keeps a failure or note
// line one line: control characters are written out, and a backslash doubled so each reads one way.
TEST_F(HeadlessCommandLine, ControlCharactersInAClipPathAreWrittenOut) {
    const struct {
        const char* name;
        std::string typed;  // in the clip's file name
        std::string shown;  // in the line
    } rows[] = {
        {"line break", "take\n2", "take\\n2"},
        {"tab", "take\t2", "take\\t2"},
        {"escape sequence", "take\x1b[31m2", "take\\x1b[31m2"},
        {"C1 control", "take\xc2\x9b" "2", "take\\x9b2"},
        {"backslash", "take\\n2", "take\\\\n2"},
    };
    const std::string clipBytes = readFileBytes(clip_);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path missing = dir_ / (row.typed + "_missing.qvxc");
        const std::string shownMissing = dir_.path().string() + "/" + row.shown + "_missing.qvxc";
        expectRowsRefused({"--headless-export", "--out", qpath(out_)},
                          {{"export failure", {"--input", qpath(missing)}, "not found", shownMissing}});
        expectRowsRefused({"--headless-render", "--render-output", qpath(out_ / "frame.png")},
                          {{"render failure", {"--input", qpath(missing)}, "not found", shownMissing}});

        // Cut inside its third frame: the export goes on and says so in a note.
        const fs::path cut = dir_.writeFile(row.typed + "_cut.qvxc", clipBytes.substr(0, 4096 + 2 * 512 + 100));
        const ProgramResult r = runProgram({"--headless-export", "--input", qpath(cut), "--out", qpath(out_),
                                            "--format", "qvxc"},
                                           dir_.path());
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const std::vector<std::string> lines = failureLines(r);
        ASSERT_EQ(lines.size(), 1u) << r.err.toStdString();
        EXPECT_EQ(lines[0], "quorvex: note: " + dir_.path().string() + "/" + row.shown +
                                "_cut.qvxc: the file ends inside frame 2 (100 of its 512 bytes); exporting frames 0-1");
        fs::remove_all(out_);
        fs::create_directory(out_);
    }
}

// A file's name need not be UTF-8: its bytes are the name. An input, a side file, an export
// folder and every output so named are used, in any locale, and an export named from such a clip
// carries its bytes. A line that shows such a name writes the bytes out ("\xff"), as it writes
// control characters: never U+FFFD, never "not found" for a file that is there. UTF-8 names
// beyond ASCII still work.
TEST_F(HeadlessCommandLine, NamesThatAreNotUtf8AreUsedAndShownAsTheirBytes) {
    const std::string odd = "odd\xff\xfename";  // 0xff 0xfe: no UTF-8 sequence holds either
    const fs::path clip = dir_ / (odd + ".qvxc");
    fs::copy_file(clip_, clip);
    const fs::path utf8Clip = dir_ / "café_日本.qvxc";
    fs::copy_file(clip_, utf8Clip);
    const fs::path folder = dir_ / "exports\xff\xfe";
    fs::create_directory(folder);
    const fs::path calibration = dir_ / "calibration\xff.npz";
    fs::copy_file(calibration_, calibration);
    const fs::path rawInput = dir_ / "in\xff.raw16";
    fs::copy_file(rawInput_, rawInput);
    const std::string frame = (out_ / "frame.png").string();
    const std::vector<std::string> exportH264 = {"--out", out_.string(), "--format", "h264", "--range-end", "1"};
    auto with = [](std::vector<std::string> words, const std::vector<std::string>& more) {
        words.insert(words.end(), more.begin(), more.end());
        return words;
    };
    const struct {
        std::string name;
        std::vector<std::string> args;
        const char* locale;  // LC_ALL; null: the test's own
        fs::path outputs;    // the folder that gains the one output
        std::string prefix, suffix;  // of that output's name
    } used[] = {
        {"export, --input", with({"--headless-export", "--input", clip.string()}, exportH264), nullptr, out_,
         odd + "_", ".mp4"},
        {"export, --input, C locale", with({"--headless-export", "--input", clip.string()}, exportH264), "C", out_,
         odd + "_", ".mp4"},
        {"export, --input, C.UTF-8 locale", with({"--headless-export", "--input", clip.string()}, exportH264),
         "C.UTF-8", out_, odd + "_", ".mp4"},
        {"export, a bare word, trimmed clip",
         {"--headless-export", clip.string(), "--out", out_.string(), "--format", "qvxc"}, nullptr, out_, odd + "_",
         ".qvxc"},
        {"export, DNG sequence",
         {"--headless-export", "--input", clip.string(), "--out", out_.string(), "--range-end", "1"}, nullptr, out_,
         odd + "_", ""},
        {"export, --out", {"--headless-export", "--input", clip_.string(), "--out", folder.string(), "--format", "h264",
                           "--range-end", "1"},
         nullptr, folder, "c24_", ".mp4"},
        {"export, --output-name", with({"--headless-export", "--input", clip_.string(), "--output-name", "take\xff"},
                                       exportH264),
         nullptr, out_, "take\xff_", ".mp4"},
        {"export, a UTF-8 name", with({"--headless-export", "--input", utf8Clip.string()}, exportH264), nullptr, out_,
         "café_日本_", ".mp4"},
        {"render, --input", {"--headless-render", "--input", clip.string(), "--render-output", frame}, nullptr, out_,
         "frame.png", ""},
        {"render, --input, C locale", {"--headless-render", "--input", clip.string(), "--render-output", frame}, "C",
         out_, "frame.png", ""},
        {"render, a bare word", {"--headless-render", clip.string(), "--render-output", frame}, nullptr, out_,
         "frame.png", ""},
        {"render, a UTF-8 name", {"--headless-render", utf8Clip.string(), "--render-output", frame}, nullptr, out_,
         "frame.png", ""},
        {"correction test, --raw-calib and --raw-input",
         {"--raw-correct-test", "--raw-calib", calibration.string(), "--raw-input", rawInput.string(), "--raw-output",
          (out_ / "out.raw16").string(), "--raw-width", "16", "--raw-height", "16"},
         nullptr, out_, "out.raw16", ""},
        {"render, --render-output", {"--headless-render", "--input", clip_.string(), "--render-output",
                                     (out_ / "frame\xff.png").string()},
         nullptr, out_, "frame\xff.png", ""},
        {"render, --render-stats, C locale",
         {"--headless-render", "--input", clip_.string(), "--render-output", (dir_ / "frame-beside.png").string(),
          "--render-stats", (out_ / "stats\xfe.json").string()},
         "C", out_, "stats\xfe.json", ""},
        {"correction test, --raw-output into a new folder",
         {"--raw-correct-test", "--raw-calib", calibration_.string(), "--raw-input", rawInput_.string(), "--raw-output",
          (folder / "new\xff" / "out\xff.raw16").string(), "--raw-width", "16", "--raw-height", "16"},
         nullptr, folder / "new\xff", "out\xff.raw16", ""},
    };
    for (const auto& row : used) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment env = programEnvironment(dir_.path());
        if (row.locale != nullptr) env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(row.locale));
        const ProgramResult r = runProgramWithByteArguments(row.args, dir_.path(), env);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(failureLines(r).empty()) << r.err.toStdString();
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(row.outputs)) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names.size(), 1u) << ::testing::PrintToString(names);
        if (names.size() == 1) {
            EXPECT_EQ(names[0].rfind(row.prefix, 0), 0u) << names[0];
            EXPECT_TRUE(names[0].size() >= row.suffix.size() &&
                        names[0].compare(names[0].size() - row.suffix.size(), row.suffix.size(), row.suffix) == 0)
                << names[0];
        }
        for (const auto& entry : fs::directory_iterator(row.outputs)) fs::remove_all(entry.path());
    }

    const fs::path gone = dir_ / "gone\xff\xfe.qvxc";
    const fs::path noClip = dir_.writeFile("notes\xff.qvxc", "shot list\n");
    const std::string shown = dir_.path().string() + "/";
    const struct {
        std::string name;
        std::vector<std::string> args;
        std::string reason;
        std::string clip = {};  // as the line shows it; empty: the line is about the run
    } refused[] = {
        {"export, an input that is not there",
         {"--headless-export", "--input", gone.string(), "--out", out_.string()}, "not found",
         shown + "gone\\xff\\xfe.qvxc"},
        {"render, an input that is not there", {"--headless-render", gone.string(), "--render-output", frame},
         "not found", shown + "gone\\xff\\xfe.qvxc"},
        {"export, an input that holds no clip", {"--headless-export", noClip.string(), "--out", out_.string()},
         "Failed to open input file: not a QVXC clip (file is smaller than its header)", shown + "notes\\xff.qvxc"},
        {"correction test, a word it has no use for", {"--raw-correct-test", "extra\xff"},
         "Unexpected argument: extra\\xff"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        expectRefused(runProgramWithByteArguments(row.args, dir_.path()), row.reason, row.clip);
        EXPECT_TRUE(fs::is_empty(out_)) << "an output was written";
    }
}

// An output name is a name, not a path: "./-dash" would become the hidden "._-dash_<time>", so
// one with "/" or a backslash is refused, and one that begins with "-" says that no output name
// can, also when written after "=".
TEST_F(HeadlessCommandLine, OutputNamesThatArePathsOrBeginWithADashSayWhatToDo) {
    const std::string notAPath = ": an output name is a name, not a path; it cannot hold \"/\" or a backslash";
    const std::string dashRefusal = "--output-name value may not begin with \"-\": -dash (an output name never can: "
                                    "choose one that begins with another character)";
    for (const char* format : {"h264", "dng"}) {
        SCOPED_TRACE(format);
        expectRowsRefused(exportArgs(format), {
            {"dot slash dash", {"--output-name", "./-dash"}, "--output-name ./-dash" + notAPath},
            {"parent folder", {"--output-name", "../take"}, "--output-name ../take" + notAPath},
            {"folder and name", {"--output-name", "shots/take"}, "--output-name shots/take" + notAPath},
            {"backslash", {"--output-name", ".\\take"}, "--output-name .\\\\take" + notAPath},
            {"dash", {"--output-name", "-dash"}, dashRefusal},
            {"dash after equals", {"--output-name=-dash"},
             "Unknown option: --output-name=-dash (--output-name takes its value as the next word)"},
        });
    }
}

// An output FIFO that nobody reads holds the run, the statistics only once the image is saved,
// and a note says so; one SIGTERM ends the wait at once, as a signal ends any run: exit 2 with the
// "interrupted" line, and the FIFO stays. The signal goes when the log says the run waits (or, from a program
// that never says so, after a while all the same); the wait for the end is bounded, so a run
// that hangs fails the test instead of stopping the suite.
TEST_F(HeadlessCommandLine, OutputsNobodyReadsEndAtOneSignal) {
    int round = 0;
    for (const Output output : {Output::Statistics, Output::Image, Output::RawFrame}) {
        const fs::path fifo =
            dir_ / ("unread-" + std::to_string(round++) + (output == Output::Image ? ".png" : ".out"));
        SCOPED_TRACE(fifo.filename().string());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const QProcessEnvironment env = programEnvironment(dir_.path());
        const std::string logPath = env.value(QStringLiteral("QUORVEX_LOG_FILE")).toStdString();
        QProcess program;
        startProgram(program, argsWritingTo(output, qpath(fifo)), dir_.path(), env);
        ASSERT_TRUE(program.waitForStarted(10000));
        const std::string waiting = "waiting for a reader of " + fifo.string();
        for (int i = 0; i < 300 && readFileBytes(logPath).find(waiting) == std::string::npos; ++i) {
            if (program.waitForFinished(50)) break;
        }
        ASSERT_EQ(program.state(), QProcess::Running)
            << "ended with nobody reading: " << program.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        const bool ended = program.waitForFinished(30000);
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "one SIGTERM did not end the run";
        const std::string err = program.readAllStandardError().toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by the signal's default action";
        EXPECT_EQ(program.exitCode(), 2) << err;
        EXPECT_NE(err.find("quorvex: interrupted by SIGTERM (log: " + logPath + ")"), std::string::npos) << err;
        // The wait was told on standard error too, once, so a silent terminal says why.
        const std::string note = "quorvex: note: waiting for a reader of " + fifo.string() +
                                 " (Ctrl-C or SIGTERM ends the run)\n";
        EXPECT_NE(err.find(note), std::string::npos) << err;
        EXPECT_EQ(err.find(note), err.rfind(note)) << err;
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
        if (output == Output::Statistics) {
            EXPECT_TRUE(holdsTheOutput(Output::Image, readFileBytes(out_ / "frame.png")))
                << "the image was not saved first";
        }
        fs::remove(fifo);
        fs::remove_all(out_);
        fs::create_directory(out_);
    }
}

// A render or a RAW correction whose output streams into a FIFO with a reader is written whole
// after one signal, however slowly the reader reads (each page only once the output has filled the
// pipe again): the run had begun, so it finishes, exits 0 and says in one line that the signal
// came and where its outputs are. The statistics go after the image, into a FIFO of their own.
TEST_F(HeadlessCommandLine, OutputsWithAReaderAreWrittenWholeAfterOneSignal) {
    // Outputs larger than a pipe holds: a 256 x 128 image as BMP, a 256 x 256 RAW frame.
    const fs::path wide = dir_ / "wide.qvxc";
    ASSERT_FALSE(writeSyntheticClip(wide, 256, 128, 2).empty());
    CalibrationSpec spec;
    spec.channelWidth = 128, spec.channelHeight = 128, spec.half = 64;
    const Bytes archive = buildZip(calibrationEntries(spec));
    const fs::path calibration = dir_.writeFile("wide.npz", std::string(archive.begin(), archive.end()));
    const fs::path rawInput = dir_.writeFile("wide.raw16", std::string(256 * 256 * 2, '\0'));

    for (const Output output : {Output::Image, Output::RawFrame}) {
        const bool image = output == Output::Image;
        SCOPED_TRACE(image ? "image and statistics" : "raw frame");
        const fs::path streamed = dir_ / (image ? "streamed.bmp" : "streamed.raw16");
        const fs::path stats = dir_ / "streamed-stats.json";
        FifoReader reader(streamed);
        ASSERT_GE(reader.fd, 0);
        std::unique_ptr<FifoReader> statsReader;
        QStringList args;
        if (image) {
            statsReader = std::make_unique<FifoReader>(stats);
            ASSERT_GE(statsReader->fd, 0);
            args = {"--headless-render", "--input", qpath(wide), "--render-output", qpath(streamed), "--render-stats",
                    qpath(stats)};
        } else {
            args = {"--raw-correct-test", "--raw-calib", qpath(calibration), "--raw-input", qpath(rawInput),
                    "--raw-output", qpath(streamed), "--raw-width", "256", "--raw-height", "256"};
        }
        const QProcessEnvironment env = programEnvironment(dir_.path());
        QProcess program;
        startProgram(program, args, dir_.path(), env);
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(waitUntil(program, [&] { return reader.full(); }))
            << "the output never filled its pipe: " << program.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        waitUntil(program, [&] { return signalTaken(program.processId(), SIGTERM); });
        const std::string received = reader.readSlowly(program);
        const ProgramResult r = finishProgram(program, env, 120000);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_GT(received.size(), 65536u);
        if (image) {
            EXPECT_TRUE(isWholeBmp(received)) << received.size() << " bytes";
            std::string statistics;
            while (statsReader->readPage(statistics)) {
            }
            EXPECT_EQ(statistics.rfind("{\n  \"width\": 256,\n  \"height\": 128,\n", 0), 0u) << statistics;
            EXPECT_EQ(statistics.substr(std::max<size_t>(statistics.size(), 2) - 2), "}\n") << statistics;
        } else {
            EXPECT_EQ(received.size(), 256u * 256u * 2u);
        }
        const std::string complete =
            image ? "the render had begun; its outputs are complete as " + streamed.string() + " and " + stats.string()
                  : "the RAW correction had begun; its output is complete as " + streamed.string();
        EXPECT_EQ(failureLines(r), std::vector<std::string>{"quorvex: interrupted by SIGTERM after " + complete})
            << r.err.toStdString();
        EXPECT_NE(r.log.find("interrupted by SIGTERM after " + complete), std::string::npos);
    }
}

// A signal while a render or a RAW correction works on files (sent as it reads its input) lets it
// finish, as the README promises, and the end says so in one line: exit 0, the outputs whole, and
// "interrupted by SIGTERM after the render had begun; its outputs are complete as ...".
TEST_F(HeadlessCommandLine, ARunThatFinishesAfterASignalSaysSo) {
    const fs::path image = out_ / "frame.png", stats = out_ / "stats.json", raw = out_ / "out.raw16";
    const struct {
        const char* name;
        QStringList args;
        std::string input;
        std::string said;
    } rows[] = {
        {"render", {"--headless-render", "--input", qpath(clip_), "--render-output", qpath(image), "--render-stats",
                    qpath(stats)},
         clip_.filename().string(),
         "the render had begun; its outputs are complete as " + image.string() + " and " + stats.string()},
        {"raw correction", rawTestArgs(), rawInput_.filename().string(),
         "the RAW correction had begun; its output is complete as " + raw.string()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ProgramResult r = runProgram(
            row.args, dir_.path(),
            faultEnvironment(dir_.path(), {{QStringLiteral("QUORVEX_FAULT_SIGNAL_AT_OPEN"),
                                            QString::number(SIGTERM) + ":" + QString::fromStdString(row.input)}}));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(failureLines(r), std::vector<std::string>{"quorvex: interrupted by SIGTERM after " + row.said})
            << r.err.toStdString();
        if (row.args.front() == QLatin1String("--headless-render")) {
            EXPECT_TRUE(holdsTheOutput(Output::Image, readFileBytes(image)));
            EXPECT_TRUE(holdsTheOutput(Output::Statistics, readFileBytes(stats)));
        } else {
            EXPECT_TRUE(holdsTheOutput(Output::RawFrame, readFileBytes(raw)));
        }
    }
}

// A reader that stops reading holds the output, which had begun: the first signal does not end the
// write (the output goes on while the reader takes pages, slowly), the second ends the program at
// once, as a second Ctrl-C does.
TEST_F(HeadlessCommandLine, AReaderThatStopsReadingIsLeftAtTheSecondSignal) {
    const fs::path wide = dir_ / "square.qvxc";
    ASSERT_FALSE(writeSyntheticClip(wide, 256, 256, 2).empty());  // a BMP of four pipes' worth
    const fs::path streamed = dir_ / "stalled.bmp";
    FifoReader reader(streamed);
    ASSERT_GE(reader.fd, 0);
    const QProcessEnvironment env = programEnvironment(dir_.path());
    QProcess program;
    startProgram(program, {"--headless-render", "--input", qpath(wide), "--render-output", qpath(streamed)},
                 dir_.path(), env);
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(waitUntil(program, [&] { return reader.full(); }));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    waitUntil(program, [&] { return signalTaken(program.processId(), SIGTERM); });
    // Two pipes' worth, a page each time the program has filled the pipe again; then no more.
    std::string received;
    while (received.size() < 2u * 65536u && waitUntil(program, [&] { return reader.full(); }))
        reader.readPage(received);
    ASSERT_GE(received.size(), 2u * 65536u) << "the first signal ended the write";
    EXPECT_TRUE(waitUntil(program, [&] { return reader.full(); }));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000)) << "the second signal did not end the program";
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit) << "ended by itself, not by the second signal";
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(streamed)));
}

// The image's format comes from the suffix of its name: a name without one the program knows
// (/dev/stdout among them) fails before anything is written, and says so and which are known.
TEST_F(HeadlessCommandLine, ImageNamesWithoutAKnownSuffixSayWhy) {
    for (const QString& name : {QStringLiteral("/dev/stdout"), qpath(out_ / "frame.xyz"), qpath(out_ / "frame")}) {
        SCOPED_TRACE(name.toStdString());
        const ProgramResult r = runProgram(argsWritingTo(Output::Image, name), dir_.path());
        expectRefused(r, "Failed to save output image: " + name.toStdString() +
                             ": the format comes from the name's suffix, which must be one of: ");
        const std::vector<std::string> lines = failureLines(r);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(" png,"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(" jpg,"), std::string::npos) << lines[0];
    }
}

TEST_F(HeadlessCommandLine, ReasonsSayWhatFailed) {
    const std::string empty = dir_.writeFile("empty.qvxc", "").string();
    std::string bytes = readFileBytes(clip_);
    bytes[0] = 0, bytes[1] = 0, bytes[2] = 1, bytes[3] = 0;  // width 65536
    const std::string wide = dir_.writeFile("wide.qvxc", bytes).string();
    const std::string missing = (dir_ / "missing.npz").string();
    const QStringList out = {"--out", qpath(out_)};
    expectRowsRefused({"--headless-export"}, {
        {"empty clip", QStringList{"--input", QString::fromStdString(empty)} + out,
         "Failed to open input file: not a QVXC clip (file is smaller than its header)", empty},
        {"corrupt header", QStringList{"--input", QString::fromStdString(wide)} + out,
         "Failed to open input file: not a QVXC clip (frame width or height is 65536 or more)", wide},
        {"missing calibration", QStringList{"--input", qpath(clip_), "--raw-correction", "1", "--raw-calib",
                                            QString::fromStdString(missing)} + out,
         "Failed to load RAW calibration: failed to open calibration file " + missing + ": No such file or directory"},
    });
    expectRowsRefused({"--headless-render", "--render-output", qpath(out_ / "frame.png")}, {
        {"render empty clip", {"--input", QString::fromStdString(empty)},
         "Failed to open input file: not a QVXC clip (file is smaller than its header)", empty},
        {"render calibration", {"--input", qpath(clip_), "--raw-correction", "1", "--raw-calib",
                                QString::fromStdString(missing)},
         "Failed to load RAW calibration: failed to open calibration file " + missing + ": No such file or directory",
         clip_.string()},
    });
    // The RAW-correction test's failures carry the prefix and the log too.
    QStringList noHeight = rawTestArgs();
    noHeight.removeLast();
    noHeight.removeLast();
    expectRowsRefused(noHeight, {{"test requirement", {},
                                  "quorvex: --raw-correct-test requires --raw-calib, --raw-input, --raw-output, "
                                  "--raw-width and --raw-height (log: "}});
    QStringList missingCalibration = rawTestArgs();
    missingCalibration[2] = QString::fromStdString(missing);
    expectRowsRefused(missingCalibration, {{"test calibration", {},
                                            "quorvex: failed to load calibration: failed to open calibration file " +
                                                missing + ": No such file or directory (log: "}});

    // Control characters in an output name are cleaned like "/".
    const ProgramResult r = runProgram(exportArgs() + QStringList{"--output-name", "take\n1\tb\x7f"}, dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.log;
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(out_)) folders.push_back(entry.path().filename().string());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].rfind("take_1_b__", 0), 0u) << folders[0];
}

}  // namespace
