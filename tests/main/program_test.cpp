// The program binary end to end: usage text, exit codes of the flows that end without an event
// loop, the RAW-correction test mode against the corrector itself, and the single-instance
// hand-off between two GUI launches.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/raw/calibration_raw_corrector.h"
#include "main/single_instance_message.h"
#include "tests/main/program_runner.h"
#include "tests/support/calibration_archive.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace quorvex::test;

std::string usageGolden() { return readFileBytes(QUORVEX_USAGE_GOLDEN); }

std::string usageFor(const char* program) {
    std::string usage = usageGolden();
    const auto at = usage.find("%s");
    if (at != std::string::npos) usage.replace(at, 2, program);
    return usage;
}

// An environment whose home and data folders are inside folder, with no log file named: where a
// run would put its log, crash reports or settings by itself.
QProcessEnvironment homeEnvironment(const std::filesystem::path& folder) {
    QProcessEnvironment env = programEnvironment(folder);
    env.remove(QStringLiteral("QUORVEX_LOG_FILE"));
    env.remove(QStringLiteral("QUORVEX_CRASH_DUMP_DIR"));
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(name), qpath(folder / "home"));
    return env;
}

// Asking for the usage prints it and nothing else, the same on every run, and leaves no file.
TEST(Program, HelpPrintsTheUsageWordForWordAndExitsZero) {
    for (const char* help : {"--help", "-h"}) {
        TempDir dir;
        const ProgramResult r = runProgram({QStringLiteral("--vsync"), QStringLiteral("1"), QString::fromLatin1(help)},
                                           dir.path(), homeEnvironment(dir.path()));
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out.toStdString(), usageFor(QUORVEX_PROGRAM_PATH));
        EXPECT_EQ(r.err.toStdString(), "");
        EXPECT_TRUE(filesUnder(dir.path()).empty()) << filesUnder(dir.path()).front();
    }
}

// Every description in the usage starts in one column: beside its option or name, or on the
// lines below one too long for that column (which has one blank after it instead).
TEST(Program, UsageDescriptionsStartInOneColumn) {
    TempDir dir;
    const ProgramResult r = runProgram({QStringLiteral("--help")}, dir.path(), homeEnvironment(dir.path()));
    ASSERT_EQ(r.exitCode, 0);
    int described = 0;
    for (const QString& line : QString::fromUtf8(r.out).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("  "))) continue;
        const qsizetype gap = line.indexOf(QLatin1String("  "), 2);
        if (gap < 0) continue;
        qsizetype text = gap;
        while (text < line.size() && line[text] == QLatin1Char(' ')) ++text;
        EXPECT_EQ(text, 30) << line.toStdString();
        ++described;
    }
    EXPECT_GT(described, 60);
}

// The usage after an unsupported value: standard output holds the usage alone; the reason is on
// standard error and in the log. Nothing opens, and a script sees the refusal in the exit code.
TEST(Program, UnsupportedValuePrintsUsageAndExitsTwo) {
    TempDir dir;
    const ProgramResult r = runProgram({QStringLiteral("--startup-servo"), QStringLiteral("sometimes")}, dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out.toStdString(), usageFor(QUORVEX_PROGRAM_PATH));
    const std::string reason = "quorvex: Unsupported --startup-servo value: sometimes (off, auto or force)";
    EXPECT_NE(r.err.toStdString().find(reason + " (log: " + r.logPath + ")\n"), std::string::npos)
        << r.err.toStdString();
    EXPECT_NE(r.log.find("Unsupported --startup-servo value: sometimes"), std::string::npos);
}

TEST(Program, ConflictingHeadlessFlagsExitTwo) {
    TempDir dir;
    const ProgramResult r = runProgram({QStringLiteral("--headless-export"), QStringLiteral("--headless-render")},
                                       dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.log.find("Choose either --headless-export or --headless-render, not both."), std::string::npos);
    // Headless modes log to the file only; the failure is also named on standard error.
    EXPECT_FALSE(r.out.contains("Launch:"));
    EXPECT_NE(
        r.err.toStdString().find(
            "quorvex: Choose either --headless-export or --headless-render, not both. (log: " +
            r.logPath + ")\n"),
        std::string::npos)
        << r.err.toStdString();
}

TEST(Program, InvalidRawLevelExitsTwo) {
    TempDir dir;
    const ProgramResult r = runProgram({QStringLiteral("--raw-white"), QStringLiteral("1023abc")}, dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.count("quorvex: "), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("quorvex: Invalid --raw-white value: 1023abc (a number) (log: " +
                               QByteArray::fromStdString(r.logPath) + ")\n"))
        << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "");
}

// Where the window cannot open (no reachable display, a Qt platform that is not there or has no
// OpenGL) one line says why, exit 2, and no crash report; standard error holds nothing else but
// the bracketed start-up lines. An empty QT_QPA_PLATFORM is the default platform. A mistyped mode
// is a window launch too.
TEST(Program, WindowThatCannotOpenSaysWhyAndExitsTwo) {
    TempDir dir;
    // A display number with no X server behind it.
    int unused = 90;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
    const QString nothing = QStringLiteral(":%1").arg(unused);
    const std::string noDisplay =
        "cannot open the window: no display; for scripts use --headless-export or --headless-render";
    const struct {
        const char* name;
        const char* display;   // null: unset
        const char* platform;  // null: unset
        QStringList args;
        std::string line;
    } cases[] = {
        {"no display", nullptr, nullptr, {}, noDisplay},
        {"no display, xcb", nullptr, "xcb", {}, noDisplay},
        {"no display, empty platform", nullptr, "", {}, noDisplay},
        {"display at nothing", "nothing", "xcb", {}, noDisplay},
        {"display at nothing, default platform", "nothing", nullptr, {}, noDisplay},
        {"display at nothing, empty platform", "nothing", "", {}, noDisplay},
        {"mistyped mode", nullptr, "xcb", {"--headless-exprot", "--out", qpath(dir.path())}, noDisplay},
        {"offscreen", nullptr, "offscreen", {},
         "cannot open the window: no OpenGL on the Qt platform \"offscreen\"; for scripts use --headless-export or "
         "--headless-render"},
        // Qt's own "This plugin does not support createPlatformOpenGLContext!" is not a second line.
        {"minimal", nullptr, "minimal", {},
         "cannot open the window: no OpenGL on the Qt platform \"minimal\"; for scripts use --headless-export or "
         "--headless-render"},
        {"vnc", nullptr, "vnc:port=0", {},  // any free port: runs at once need not share one
         "cannot open the window: no OpenGL on the Qt platform \"vnc\"; for scripts use --headless-export or "
         "--headless-render"},
        {"wayland, not installed", nullptr, "wayland", {},
         "cannot open the window: the Qt platform \"wayland\" did not start (Could not find the Qt platform plugin "
         "\"wayland\")"},
        {"a made-up platform", nullptr, "quorvex-none", {},
         "cannot open the window: the Qt platform \"quorvex-none\" did not start (Could not find the Qt platform "
         "plugin \"quorvex-none\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = dir / c.name;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);  // as a runtime folder is
        QProcessEnvironment env = programEnvironment(folder);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), qpath(folder));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (c.platform != nullptr) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        if (c.display != nullptr) env.insert(QStringLiteral("DISPLAY"), nothing);
        const ProgramResult r = runProgram(c.args, folder, env, 30000);
        EXPECT_TRUE(r.finished) << "still running after 30 s";
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), "");
        std::vector<std::string> unbracketed;
        for (const QByteArray& line : r.err.split('\n'))
            if (!line.isEmpty() && !line.startsWith('[')) unbracketed.push_back(line.toStdString());
        EXPECT_EQ(unbracketed.size(), 1u) << r.err.toStdString();
        if (unbracketed.size() == 1) {
            EXPECT_EQ(unbracketed[0], "quorvex: " + c.line);
        }
        EXPECT_NE(r.log.find(c.line), std::string::npos) << r.log;
        EXPECT_TRUE(crashReportsIn(folder / "crashes").empty()) << "a crash report was written";
    }
}

// Crash reporting set-up in a run mode that ends at once (a headless render without input).
TEST(ProgramCrashReporting, FolderAndRetentionFromTheEnvironment) {
    TempDir dir;
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> env;
        const char* folder;  // under the test folder
        const char* retention;
    } cases[] = {
        {"defaults", {}, "crashes", "maxReports=50 maxTotalBytes=1073741824 cleanOrphaned=1"},
        {"limits off", {{"QUORVEX_CRASH_MAX_REPORTS", "0"}, {"QUORVEX_CRASH_MAX_TOTAL_MB", "0"},
                        {"QUORVEX_CRASH_CLEAN_ON_START", "0"}},
         "crashes", "maxReports=0 maxTotalBytes=0 cleanOrphaned=0"},
        {"unparsable", {{"QUORVEX_CRASH_MAX_REPORTS", "abc"}, {"QUORVEX_CRASH_MAX_TOTAL_MB", "1"},
                        {"QUORVEX_CRASH_CLEAN_ON_START", "x"}},
         "crashes", "maxReports=50 maxTotalBytes=1048576 cleanOrphaned=1"},
        {"headless folder", {{"QUORVEX_HEADLESS_CRASH_DUMP_DIR", "headless-crashes"}}, "headless-crashes",
         "maxReports=50"},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env = programEnvironment(dir.path());
        for (const auto& [name, value] : c.env) {
            env.insert(QString::fromLatin1(name),
                       std::strcmp(name, "QUORVEX_HEADLESS_CRASH_DUMP_DIR") == 0 ? qpath(dir / value)
                                                                                 : QString::fromLatin1(value));
        }
        const ProgramResult r = runProgram({QStringLiteral("--headless-render")}, dir.path(), env);
        EXPECT_EQ(r.exitCode, 2) << c.name;
        const std::string folder = (dir / c.folder).string();
        EXPECT_TRUE(r.err.contains(QByteArray("[crashpad] init success path=") + folder.c_str() + "\n"))
            << c.name << ": " << r.err.toStdString();
        EXPECT_NE(r.log.find("[Paths] crashes=" + folder), std::string::npos) << c.name;
        EXPECT_NE(r.log.find(std::string("Crashpad retention config: ") + c.retention), std::string::npos)
            << c.name << "\n" << r.log;
        EXPECT_TRUE(std::filesystem::exists(dir / c.folder / "metadata.txt")) << c.name;
    }
}

// --- RAW-correction test mode

constexpr int kWidth = 16;
constexpr int kHeight = 16;

class RawCorrectionTestMode : public ::testing::Test {
protected:
    void SetUp() override {
        CalibrationSpec spec;  // 8 x 8 per channel: a 16 x 16 frame
        spec.coefficient = [](int, int channel, int term, int column) {
            if (term == 0) return 3.0 + channel + column % 3;
            if (term == 1) return 6.0 + channel;
            return 0.0;
        };
        calibration_ = dir_ / "calibration.npz";
        writeBytes(calibration_.string(), buildZip(calibrationEntries(spec)));
        for (int i = 0; i < kWidth * kHeight; ++i) input_.push_back(static_cast<uint16_t>(200 + (i * 37) % 600));
        inputPath_ = dir_.writeFile("in.raw16", bytes(input_));
    }

    static std::string bytes(const std::vector<uint16_t>& samples) {
        return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    }

    QStringList args(const std::filesystem::path& output, const char* height = "16") const {
        return {QStringLiteral("--raw-correct-test"), QStringLiteral("--raw-calib"), qpath(calibration_),
                QStringLiteral("--raw-input"), qpath(inputPath_), QStringLiteral("--raw-output"), qpath(output),
                QStringLiteral("--raw-width"), QStringLiteral("16"), QStringLiteral("--raw-height"),
                QString::fromLatin1(height), QStringLiteral("--raw-iso"), QStringLiteral("400")};
    }

    TempDir dir_;
    std::filesystem::path calibration_;
    std::filesystem::path inputPath_;
    std::vector<uint16_t> input_;
};

TEST_F(RawCorrectionTestMode, OutputEqualsTheCorrectorsOutput) {
    const auto output = dir_ / "new-folder" / "out.raw16";
    const ProgramResult r = runProgram(args(output), dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    quorvex::core::CalibrationRawCorrector corrector;
    ASSERT_TRUE(corrector.loadCalibrationFile(calibration_.string()));
    corrector.setEnabled(true);
    corrector.setAutoIso(false);
    corrector.setManualIso(400);
    quorvex::core::RawFrame frame;
    frame.data = std::make_shared<quorvex::core::SampleBuffer>(input_);
    frame.width = frame.stride = kWidth;
    frame.height = kHeight;
    frame.metadata.bayerPattern = quorvex::core::BayerPattern::GRBG;
    frame.metadata.iso = 400;
    ASSERT_TRUE(corrector.process(frame));
    const std::string expected = bytes(*frame.data);
    EXPECT_NE(expected, bytes(input_));  // the calibration changes the frame
    EXPECT_EQ(readFileBytes(output), expected);
}

TEST_F(RawCorrectionTestMode, BenchmarkLineAndSameOutput) {
    const auto plain = dir_ / "plain.raw16";
    const auto timed = dir_ / "timed.raw16";
    ASSERT_EQ(runProgram(args(plain), dir_.path()).exitCode, 0);
    QStringList bench = args(timed);
    bench << QStringLiteral("--raw-benchmark") << QStringLiteral("4") << QStringLiteral("--raw-direct-benchmark");
    const ProgramResult r = runProgram(bench, dir_.path());
    ASSERT_EQ(r.exitCode, 0);
    // Standard output carries the benchmark line and nothing else.
    const QRegularExpression line(QStringLiteral(
        "^raw_benchmark iterations=4 servo_bypassed=0 servo_applied=0 restore_p50_ms=\\d+\\.\\d{3} "
        "restore_p95_ms=\\d+\\.\\d{3} precheck_p50_ms=\\d+\\.\\d{3} precheck_p95_ms=\\d+\\.\\d{3} "
        "fpn_p50_ms=\\d+\\.\\d{3} fpn_p95_ms=\\d+\\.\\d{3} servo_p50_ms=\\d+\\.\\d{3} servo_p95_ms=\\d+\\.\\d{3} "
        "quantization_p50_ms=\\d+\\.\\d{3} quantization_p95_ms=\\d+\\.\\d{3} min_ms=\\d+\\.\\d{3} "
        "p50_ms=\\d+\\.\\d{3} p95_ms=\\d+\\.\\d{3} max_ms=\\d+\\.\\d{3}\n$"));
    EXPECT_TRUE(line.match(QString::fromUtf8(r.out)).hasMatch()) << r.out.toStdString();
    EXPECT_EQ(readFileBytes(timed), readFileBytes(plain));
}

TEST_F(RawCorrectionTestMode, FailuresExitTwoWithTheirMessage) {
    const auto output = dir_ / "out.raw16";
    // Missing height.
    ProgramResult r = runProgram(args(output, "0"), dir_.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("quorvex: --raw-correct-test requires --raw-calib, --raw-input, --raw-output, "
                               "--raw-width and --raw-height (log: " + QByteArray::fromStdString(r.logPath) + ")\n"));
    // One byte short; a longer input is accepted.
    std::string data = bytes(input_);
    inputPath_ = dir_.writeFile("short.raw16", data.substr(0, data.size() - 1));
    r = runProgram(args(output), dir_.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("quorvex: raw input is smaller than expected frame size (log: "));
    EXPECT_FALSE(std::filesystem::exists(output));
    inputPath_ = dir_.writeFile("long.raw16", data + "xyz");
    EXPECT_EQ(runProgram(args(output), dir_.path()).exitCode, 0);
    // Missing calibration.
    calibration_ = dir_ / "missing.npz";
    r = runProgram(args(output), dir_.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("quorvex: failed to load calibration: "));
}

// --- single instance

QByteArray waitForOutput(QProcess& program, const QByteArray& needle, QByteArray& output, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!output.contains(needle) && timer.elapsed() < timeoutMs && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        output += program.readAll();
    }
    output += program.readAll();
    return output;
}

// The primary runs on Qt's offscreen platform, whose OpenGL (which the window needs) comes from
// the X server.
TEST(ProgramSingleInstance, SecondLaunchHandsItsFilesOverAndExitsZero) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the X server";
    TempDir dir;
    const RuntimeFolder runtimeFolder;
    ASSERT_FALSE(runtimeFolder.path.empty());
    const std::filesystem::path& runtime = runtimeFolder.path;
    const std::string clipA = dir.writeFile("a.qvxc", "x").string();
    const std::string clipB = dir.writeFile("b.qvxc", "x").string();
    auto environment = [&](const char* log) {
        QProcessEnvironment env = programEnvironment(dir.path());
        env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), qpath(runtime));
        env.insert(QStringLiteral("USER"), QStringLiteral("single-instance-test"));
        env.insert(QStringLiteral("QUORVEX_LOG_FILE"), qpath(dir / log));
        return env;
    };

    QProcess primary;
    primary.setProcessEnvironment(environment("primary.log"));
    primary.setProcessChannelMode(QProcess::MergedChannels);
    primary.start(QStringLiteral(QUORVEX_PROGRAM_PATH), {});
    ASSERT_TRUE(primary.waitForStarted(10000));
    QByteArray output;
    waitForOutput(primary, "[OSOpen] No startup files to open in primary instance", output, 30000);
    ASSERT_TRUE(output.contains("No startup files to open in primary instance")) << output.toStdString();
    // Only this user may connect.
    struct stat info {};
    ASSERT_EQ(::stat((runtime / "QUORVEX_Vado_Single_Instance_single-instance-test").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);

    const ProgramResult second =
        runProgram({QString::fromStdString(clipA), QString::fromStdString(clipB)}, dir.path(),
                   environment("second.log"), 30000);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_NE(second.log.find("[OSOpen] Secondary instance sent files to primary and will exit. files=" + clipA +
                              "; " + clipB),
              std::string::npos)
        << second.log;
    // Nothing failed, so the launch that handed over says nothing on the terminal.
    EXPECT_EQ(second.out.toStdString(), "");
    EXPECT_EQ(second.err.toStdString(), "");
    const QByteArray expected = QByteArray("[OSOpen] MainWindow::openFilesFromOS files=2 initialPopulationDone=1 paths=") +
                                clipA.c_str() + "; " + clipB.c_str();
    waitForOutput(primary, expected, output, 20000);
    EXPECT_TRUE(output.contains(expected)) << output.toStdString();
    EXPECT_EQ(primary.state(), QProcess::Running);  // the primary keeps running

    // A message claiming more strings than the size cap allows is refused, not allocated.
    QLocalSocket rogue;
    rogue.connectToServer(qpath(runtime / "QUORVEX_Vado_Single_Instance_single-instance-test"));
    ASSERT_TRUE(rogue.waitForConnected(5000));
    rogue.write(QByteArray("\xff\xff\xff\xf0" "\x00\x00\x00\x02" "ab", 10));
    rogue.flush();
    rogue.waitForBytesWritten(2000);
    waitForOutput(primary, "[SingleInstance] Refused oversized IPC message", output, 20000);
    EXPECT_TRUE(output.contains("[SingleInstance] Refused oversized IPC message")) << output.toStdString();
    EXPECT_EQ(primary.state(), QProcess::Running);

    primary.kill();
    primary.waitForFinished(10000);
}

// The GUI end to end: a clip on the command line opens in the window, and a second launch hands
// another over, which is imported and developed in the running window.
TEST(ProgramSingleInstance, SecondLaunchImportsIntoTheRunningWindow) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the X server";
    TempDir dir;
    const RuntimeFolder runtimeFolder;
    ASSERT_FALSE(runtimeFolder.path.empty());
    const std::filesystem::path& runtime = runtimeFolder.path;
    ASSERT_FALSE(writeSyntheticClip(dir / "first.qvxc", 256, 144, 48).empty());
    ASSERT_FALSE(writeSyntheticClip(dir / "second.qvxc", 256, 144, 48).empty());
    auto environment = [&](const char* log) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), qpath(runtime));
        env.insert(QStringLiteral("USER"), QStringLiteral("single-instance-gui-test"));
        env.insert(QStringLiteral("QUORVEX_LOG_FILE"), qpath(dir / log));
        env.insert(QStringLiteral("QUORVEX_CRASH_DUMP_DIR"), qpath(dir / "crashes"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), qpath(dir / "data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), qpath(dir / "config"));
        return env;
    };

    QProcess primary;
    primary.setProcessEnvironment(environment("primary.log"));
    primary.setProcessChannelMode(QProcess::MergedChannels);
    primary.start(QStringLiteral(QUORVEX_PROGRAM_PATH), {qpath(dir / "first.qvxc")});
    ASSERT_TRUE(primary.waitForStarted(10000));
    QByteArray output;
    waitForOutput(primary, "[Import] Added new file: first.qvxc", output, 30000);
    ASSERT_TRUE(output.contains("[Import] Added new file: first.qvxc")) << output.toStdString();

    const ProgramResult second = runProgram({qpath(dir / "second.qvxc")}, dir.path(), environment("second.log"), 30000);
    EXPECT_EQ(second.exitCode, 0) << second.log;
    waitForOutput(primary, "[Import] Added new file: second.qvxc", output, 30000);
    ASSERT_TRUE(output.contains("[Import] Added new file: second.qvxc")) << output.toStdString();
    // The handed-over clip becomes the current one and its picture is developed.
    const QByteArray developed = "PlayerEngine: video pipeline initialized (256x144)";
    const qsizetype handedOver = output.indexOf("[Import] Added new file: second.qvxc");
    QElapsedTimer timer;
    timer.start();
    while (output.indexOf(developed, handedOver) < 0 && timer.elapsed() < 20000 && primary.state() == QProcess::Running) {
        primary.waitForReadyRead(100);
        output += primary.readAll();
    }
    EXPECT_GE(output.indexOf(developed, handedOver), 0) << output.toStdString();
    EXPECT_EQ(primary.state(), QProcess::Running);
    primary.kill();
    primary.waitForFinished(10000);
}

// The test plays the running window: a launch that has said go to the window's offer no longer
// withdraws its files at a signal. After SIGTERM it still waits for the listing, and once listed it
// exits 0 and says the signal came after the window had taken its files.
TEST(ProgramSingleInstance, ALaunchThatSaidGoWaitsThroughASignalForTheListing) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the X server";
    TempDir dir;
    const RuntimeFolder runtimeFolder;
    ASSERT_FALSE(runtimeFolder.path.empty());
    QLocalServer window;
    ASSERT_TRUE(window.listen(qpath(runtimeFolder.path / "QUORVEX_Vado_Single_Instance_single-instance-test")));
    const std::string clip = dir.writeFile("a.qvxc", "x").string();
    QProcessEnvironment env = programEnvironment(dir.path());
    env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), qpath(runtimeFolder.path));
    env.insert(QStringLiteral("USER"), QStringLiteral("single-instance-test"));
    QProcess launch;
    startProgram(launch, {QString::fromStdString(clip)}, dir.path(), env);
    ASSERT_TRUE(launch.waitForStarted(10000));
    ASSERT_TRUE(window.waitForNewConnection(30000));
    const std::unique_ptr<QLocalSocket> socket(window.nextPendingConnection());
    QStringList files;
    QElapsedTimer timer;
    timer.start();
    using quorvex::app::SingleInstanceReadOutcome;
    while (quorvex::app::parseSingleInstanceMessage(*socket, files) == SingleInstanceReadOutcome::Incomplete &&
           timer.elapsed() < 10000)
        socket->waitForReadyRead(100);
    EXPECT_EQ(files, QStringList{QString::fromStdString(clip)});
    socket->putChar(quorvex::app::kSingleInstanceOffer);
    socket->flush();
    while (socket->bytesAvailable() == 0 && timer.elapsed() < 20000) socket->waitForReadyRead(100);
    char answer = 0;
    ASSERT_TRUE(socket->getChar(&answer)) << "no answer to the offer";
    ASSERT_EQ(answer, quorvex::app::kSingleInstanceGo);

    ASSERT_EQ(::kill(static_cast<pid_t>(launch.processId()), SIGTERM), 0);
    // A launch that took the signal for a withdrawal would end at its next look (within 100 ms).
    EXPECT_FALSE(launch.waitForFinished(500))
        << "the signal ended the launch: " << launch.readAllStandardError().toStdString();
    socket->putChar(quorvex::app::kSingleInstanceTakenReply);
    socket->flush();
    const ProgramResult listed = finishProgram(launch, env, 30000);
    EXPECT_EQ(listed.exitCode, 0) << listed.log;
    EXPECT_EQ(listed.err.toStdString(),
              "quorvex: interrupted by SIGTERM after the running window had taken the files; it has listed them\n");
}

// The desktop entry opens clips with the program, and the clip type it names is known by its
// file-name pattern once installed.
TEST(DesktopIntegration, EntryOpensClipFilesOfItsOwnType) {
    QSettings entry(QStringLiteral(QUORVEX_DESKTOP_DIR "/quorvex.desktop"), QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    EXPECT_EQ(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("quorvex %F"));
    EXPECT_EQ(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    EXPECT_TRUE(entry.value(QStringLiteral("MimeType")).toString().split(QLatin1Char(';')).contains(
        QStringLiteral("application/x-quorvex-clip")));

    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (tool.isEmpty()) GTEST_SKIP() << "update-mime-database is not installed";
    TempDir dir;
    std::filesystem::create_directories(dir / "mime" / "packages");
    std::filesystem::copy_file(QUORVEX_DESKTOP_DIR "/quorvex-clip.xml", dir / "mime" / "packages" / "quorvex-clip.xml");
    ASSERT_EQ(QProcess::execute(tool, {qpath(dir / "mime")}), 0);
    // The database reads the folders once, on first use in this process.
    qputenv("XDG_DATA_HOME", dir.path().c_str());
    qputenv("XDG_DATA_DIRS", dir.path().c_str());
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("clip.qvxc"), QMimeDatabase::MatchExtension);
    EXPECT_EQ(type.name(), QStringLiteral("application/x-quorvex-clip"));
}

// desktop-file-validate's findings on an entry: empty when it is clean.
QString desktopEntryFindings(const QString& entry) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (tool.isEmpty()) return QStringLiteral("desktop-file-validate is not installed");
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(tool, {entry});
    if (!validate.waitForFinished(20000)) return QStringLiteral("desktop-file-validate did not finish");
    const QString findings = QString::fromUtf8(validate.readAll()).trimmed();
    if (validate.exitCode() != 0 && findings.isEmpty()) return QStringLiteral("desktop-file-validate failed");
    return findings;
}

TEST(DesktopIntegration, EntryPassesTheValidatorWithNoFindings) {
    EXPECT_EQ(desktopEntryFindings(QStringLiteral(QUORVEX_DESKTOP_DIR "/quorvex.desktop")), QString());
}

// The install step puts the program with its crash handler, the entry, the clip type and the
// icon the entry names where a desktop looks for them.
TEST(DesktopIntegration, InstallStepPutsEverythingTheEntryNeedsInPlace) {
    TempDir prefix;
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(QUORVEX_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(QUORVEX_BUILD_DIR), QStringLiteral("--prefix"),
                   qpath(prefix.path())});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const std::filesystem::path root = prefix.path();
    for (const char* program : {"bin/quorvex", "bin/quorvex_crashpad_handler"}) {
        EXPECT_EQ(::access((root / program).c_str(), X_OK), 0) << program;
    }
    const std::filesystem::path entry = root / "share/applications/quorvex.desktop";
    ASSERT_TRUE(std::filesystem::exists(entry));
    EXPECT_EQ(desktopEntryFindings(qpath(entry)), QString());
    EXPECT_TRUE(std::filesystem::exists(root / "share/mime/packages/quorvex-clip.xml"));

    QSettings installed(qpath(entry), QSettings::IniFormat);
    installed.beginGroup(QStringLiteral("Desktop Entry"));
    const QString icon = installed.value(QStringLiteral("Icon")).toString();
    ASSERT_FALSE(icon.isEmpty());
    EXPECT_TRUE(std::filesystem::exists(root / "share/icons/hicolor/scalable/apps" / (icon.toStdString() + ".svg")))
        << icon.toStdString();
}

}  // namespace
