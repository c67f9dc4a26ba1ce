// The real program's window when the session goes on without it: a clip handed over by a second
// launch while the export dialog is open, a launch that gives up on a stopped window, SIGTERM (a
// logout, a service manager's stop) while an export runs, and SIGINT (Ctrl-C in the terminal that
// started it, unless it was started with SIGINT ignored), closing in full screen and starting
// again; and the clips named after "--" on its command line. The window is driven from outside with
// X11 input (xdotool); its test hook only reports state.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/main/window_driving.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace quorvex::test;
namespace fs = std::filesystem;

class WindowSession : public WindowDrivingTest<> {
protected:
    // A small clip of the test's own.
    fs::path newClip(const char* name) {
        const fs::path clip = dir_ / "clips" / name;
        EXPECT_FALSE(writeSyntheticClip(clip, 256, 144, 24).empty()) << name;
        return clip;
    }

    // The stored entry of the clip with this file name in the program's clip library.
    QJsonObject storedClip(const std::string& fileName) {
        for (const fs::path& file : filesUnder(dir_ / "home")) {
            if (file.filename() != "file_instances_v2.json") continue;
            const QJsonArray entries = QJsonDocument::fromJson(QByteArray::fromStdString(readFileBytes(file)))
                                           .object()
                                           .value(QStringLiteral("fileInstances"))
                                           .toArray();
            for (const QJsonValue& entry : entries)
                if (entry.toObject().value(QStringLiteral("fileName")).toString() == QString::fromStdString(fileName))
                    return entry.toObject();
        }
        return {};
    }

    static double storedExposure(const QJsonObject& entry) {
        return entry.value(QStringLiteral("uiParams")).toObject().value(QStringLiteral("fExposureCompensation")).toDouble(-100.0);
    }

    // Starts the program with the clip and waits until the clip is shown, its first picture drawn.
    void startWith(RunningProgram& program, const fs::path& clip, int frames) {
        ASSERT_TRUE(program.start({qpath(clip)})) << program.output().toStdString();
        const QString name = QString::fromStdString(clip.filename().string());
        ASSERT_TRUE(program.waitFor([&] {
            return program.title().contains(name) &&
                   program.text(QStringLiteral("timeRangeInfoLabel")).endsWith(QStringLiteral("Total %1").arg(frames)) &&
                   program.ask(QStringLiteral("preview"))[QStringLiteral("drawn")].toString().toLongLong() > 0;
        })) << program.title().toStdString();
    }

    // A change the library has not been saved with yet: exposure typed into its field.
    static void changeExposure(RunningProgram& program) {
        ASSERT_TRUE(typeInto(program, QStringLiteral("lineEdit_Exposure"), QStringLiteral("0.70")));
        ASSERT_TRUE(program.waitFor([&] { return program.text(QStringLiteral("lineEdit_Exposure")) == QStringLiteral("0.70"); }))
            << program.text(QStringLiteral("lineEdit_Exposure")).toStdString();
    }

    fs::path exports() const { return dir_ / "exports"; }

    // The clip on show as H.264 through Export Now into exports(): the export dialog opens, ready
    // to start.
    void openExportDialog(RunningProgram& program) {
        fs::create_directories(exports());
        ASSERT_TRUE(openRenderSettingsFor(program, 0));
        ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogRenderSettings")));
        ASSERT_TRUE(replaceText(program, QStringLiteral("outputRootEdit"), qpath(exports())));
        ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("exportNowButton")))));
        ASSERT_TRUE(exportDialogOpensReady(program)) << program.exportState().toStdString();
    }

};

TEST_F(WindowSession, AClipHandedOverWhileTheExportDialogIsOpenLeavesTheDialogOnTop) {
    const fs::path other = newClip("B001_C001.qvxc");
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    startWith(program, newClip("A001_C001.qvxc"), 24);
    ASSERT_FALSE(HasFatalFailure());
    openExportDialog(program);
    ASSERT_FALSE(HasFatalFailure());

    // A second launch hands its clip over: the window comes forward and its dialog with it.
    const ProgramResult second = runProgram({qpath(other)}, dir_.path(), program.environment(), 30000);
    EXPECT_EQ(second.exitCode, 0) << second.log;
    // The handed-over clip is listed (not opened: a dialog is open).
    ASSERT_TRUE(program.waitFor([&] { return program.importRows().size() == 2; }))
        << QJsonDocument(program.importRows()).toJson().toStdString();
    QThread::msleep(500);
    const QPoint dialogCentre = centreOf(program.widget(QStringLiteral("DialogExport")));
    EXPECT_EQ(program.ask(QStringLiteral("top %1 %2").arg(dialogCentre.x()).arg(dialogCentre.y()))[QStringLiteral("name")]
                  .toString()
                  .toStdString(),
              "DialogExport");
}

TEST_F(WindowSession, TermWhileAnExportRunsKeepsTheWorkAndLeavesNoTemporaries) {
    const fs::path clip = sharedClipFolder() / "1920x1080x72" / "A001_C003_1920.qvxc";
    ASSERT_TRUE(sharedClip(clip, 1920, 1080, 72));
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    startWith(program, clip, 72);
    ASSERT_FALSE(HasFatalFailure());
    changeExposure(program);
    ASSERT_FALSE(HasFatalFailure());
    openExportDialog(program);
    ASSERT_FALSE(HasFatalFailure());

    // The export runs; SIGTERM ends the program as a close would, without questions: the export
    // is cancelled and its temporary file removed, the typed exposure is kept.
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_startpause")))));
    auto temporaries = [&] {
        std::vector<fs::path> found;
        for (const fs::path& file : filesUnder(exports()))
            if (file.filename().string().find(".part-") != std::string::npos) found.push_back(file);
        return found;
    };
    ASSERT_TRUE(program.waitFor([&] { return program.exportState() == QStringLiteral("running") && !temporaries().empty(); }, 60000))
        << program.exportState().toStdString();
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitForEnd(60000), 0) << program.output().toStdString();
    EXPECT_TRUE(temporaries().empty()) << temporaries().front().string();
    const QJsonObject stored = storedClip("A001_C003_1920.qvxc");
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_NEAR(storedExposure(stored), 0.70, 1e-6);
    EXPECT_NE(readFileBytes(dir_ / "home" / "quorvex.log").find("[MainWindow] interrupted by SIGTERM"), std::string::npos);
}

TEST_F(WindowSession, InterruptFromTheTerminalKeepsTheLatestChange) {
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("dark"));
    startWith(program, newClip("A001_C001.qvxc"), 24);
    ASSERT_FALSE(HasFatalFailure());
    changeExposure(program);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(program.signal(SIGINT));
    EXPECT_EQ(program.waitForEnd(), 0) << program.output().toStdString();
    EXPECT_NEAR(storedExposure(storedClip("A001_C001.qvxc")), 0.70, 1e-6);
}

// "--" ends the options: the clips after it are opened, also one whose name looks like an option,
// and an option after it is only a name.
TEST_F(WindowSession, ClipsAfterADoubleDashAreOpenedWhateverTheirNames) {
    const fs::path clip = newClip("-A001_C001.qvxc");
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    program.setWorkingDirectory(clip.parent_path());
    ASSERT_TRUE(program.start({QStringLiteral("--"), QStringLiteral("--help"), QStringLiteral("-A001_C001.qvxc")}))
        << program.output().toStdString();
    ASSERT_TRUE(program.waitFor([&] { return program.title().contains(QStringLiteral("-A001_C001.qvxc")); }))
        << program.title().toStdString();
    EXPECT_EQ(program.importRows().size(), 1);
    EXPECT_EQ(program.quit(), 0);
}

// A clip named on the command line that is not there is told as the import tells of a missing
// file, by a toast naming it: on the first launch, and when a second launch hands it to the
// running window; alone, and beside a clip that is there, whose import the toast counts.
struct MissingClipNamed {
    const char* name;
    bool handedOver;
    bool besideAClip;
    const char* appearance;
    const char* told;
};

void PrintTo(const MissingClipNamed& named, std::ostream* out) { *out << named.name; }

class AMissingClipNamedOnTheCommandLine : public WindowSession,
                                          public ::testing::WithParamInterface<MissingClipNamed> {};

TEST_P(AMissingClipNamedOnTheCommandLine, IsTold) {
    const MissingClipNamed& named = GetParam();
    const QString appearance = QString::fromLatin1(named.appearance);
    QStringList clips;
    if (named.besideAClip) clips << qpath(newClip("A001_C001.qvxc"));
    clips << qpath(dir_ / "clips" / "A001_GONE.qvxc");
    RunningProgram program(dir_ / "home", runtime_.path, appearance);
    auto toast = [&] { return program.text(QStringLiteral("toast_label")).toStdString(); };
    std::string seen;
    auto isTold = [&] {
        if (const std::string text = toast(); !text.empty()) seen = text;
        return seen == named.told;
    };
    if (named.handedOver) {
        ASSERT_TRUE(program.start({})) << program.output().toStdString();
        ASSERT_TRUE(program.waitFor([&] { return program.text(QStringLiteral("label_import_name")) == QStringLiteral("Clips 0"); }));
        // The toast is read while the second launch runs: it may come and go before that launch
        // has ended (on a loaded machine, seconds after the window listed its files).
        QProcess second;
        startProgram(second, clips, dir_.path(), program.environment());
        EXPECT_TRUE(program.waitFor(isTold)) << seen;
        const ProgramResult ended = finishProgram(second, program.environment(), 30000);
        EXPECT_EQ(ended.exitCode, 0) << ended.log;
    } else {
        ASSERT_TRUE(program.start(clips)) << program.output().toStdString();
        EXPECT_TRUE(program.waitFor(isTold)) << seen;
    }
    // The clip that is there is on show under the toast in its screenshot.
    if (named.besideAClip) {
        EXPECT_TRUE(program.waitFor(
            [&] { return program.ask(QStringLiteral("preview"))[QStringLiteral("drawn")].toString().toLongLong() > 0; }));
    }
    const QString shot = QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/missing_clip%1_toast_%2.png")
                             .arg(named.besideAClip ? QStringLiteral("_beside_a_clip") : QString(), appearance);
    EXPECT_TRUE(program.saveShot(shot));
    EXPECT_EQ(program.importRows().size(), named.besideAClip ? 1 : 0);
    EXPECT_EQ(program.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    FirstLaunchAndHandedOver, AMissingClipNamedOnTheCommandLine,
    ::testing::Values(
        MissingClipNamed{"AloneAtFirstLaunch", false, false, "light", "A001_GONE.qvxc: File not found"},
        MissingClipNamed{"AloneHandedOver", true, false, "dark", "A001_GONE.qvxc: File not found"},
        MissingClipNamed{"BesideAClipAtFirstLaunch", false, true, "dark",
                         "Import complete: added 1, 1 failed (A001_GONE.qvxc: File not found)"},
        MissingClipNamed{"BesideAClipHandedOver", true, true, "light",
                         "Import complete: added 1, 1 failed (A001_GONE.qvxc: File not found)"}),
    [](const ::testing::TestParamInfo<MissingClipNamed>& info) { return std::string(info.param.name); });

// A clip named on the command line in bytes that are not UTF-8 is there, but the window opens
// files by text names and cannot open it: the launch says so in a note, the bytes written out, and
// the window's import counts it as failed and names it with that reason, its bytes written out the
// same way, never as missing. On the first launch and when a second launch hands it to the running
// window, beside a clip that is there, whose import the toast counts; a clip in a folder so named
// is told by its folder.
struct ClipNamedInBytes {
    const char* name;
    bool handedOver;
    const char* appearance;
    const char* clip;   // under the test's clips folder
    const char* shown;  // the clip as the note shows it there
    const char* told;   // what the import's toast says
};

void PrintTo(const ClipNamedInBytes& named, std::ostream* out) { *out << named.name; }

class AClipNamedInBytesThatAreNotUtf8 : public WindowSession,
                                        public ::testing::WithParamInterface<ClipNamedInBytes> {};

TEST_P(AClipNamedInBytesThatAreNotUtf8, IsNamedInTheWindowsImportSummary) {
    const ClipNamedInBytes& named = GetParam();
    const QString appearance = QString::fromLatin1(named.appearance);
    fs::create_directories((dir_ / "clips" / named.clip).parent_path());
    const std::vector<std::string> clips{newClip("A001_C001.qvxc").string(), newClip(named.clip).string()};
    const QByteArray note = "quorvex: note: " + QByteArray::fromStdString((dir_ / "clips").string()) + "/" +
                            named.shown + ": not opened: the name is not valid UTF-8, and the window takes only "
                            "names that are\n";
    // The first launch is given its clips by a script, which passes them on as bytes.
    const TempDir scriptFolder;
    RunningProgram program(dir_ / "home", runtime_.path, appearance,
                           named.handedOver ? QStringLiteral(QUORVEX_PROGRAM_PATH)
                                            : qpath(byteArgumentsScript(scriptFolder, clips)));
    std::vector<std::string> toasts;
    auto isTold = [&] {
        const std::string text = program.text(QStringLiteral("toast_label")).toStdString();
        if (!text.empty() && (toasts.empty() || toasts.back() != text)) toasts.push_back(text);
        return text == named.told;
    };
    ASSERT_TRUE(program.start({})) << program.output().toStdString();
    if (named.handedOver) {
        ASSERT_TRUE(program.waitFor([&] { return program.text(QStringLiteral("label_import_name")) == QStringLiteral("Clips 0"); }));
        // The toast is read while the second launch runs: it may come and go before that launch
        // has ended.
        const TempDir secondScriptFolder;
        QProcess second;
        startProgramWithByteArguments(second, secondScriptFolder, clips, dir_.path(), program.environment());
        EXPECT_TRUE(program.waitFor(isTold)) << ::testing::PrintToString(toasts);
        const ProgramResult ended = finishProgram(second, program.environment(), 30000);
        EXPECT_EQ(ended.exitCode, 0) << ended.log;
        EXPECT_TRUE(ended.err.contains(note)) << ended.err.toStdString();
    } else {
        EXPECT_TRUE(program.waitFor(isTold)) << ::testing::PrintToString(toasts);
    }
    // The clip that is there is on show under the toast in its screenshot.
    EXPECT_TRUE(program.waitFor(
        [&] { return program.ask(QStringLiteral("preview"))[QStringLiteral("drawn")].toString().toLongLong() > 0; }));
    const QString shot = QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/named_in_bytes_toast_%1_%2.png")
                             .arg(QLatin1String(named.name), appearance);
    EXPECT_TRUE(program.saveShot(shot));
    EXPECT_EQ(program.importRows().size(), 1);
    EXPECT_EQ(program.quit(), 0);
    if (!named.handedOver) {
        EXPECT_TRUE(program.output().contains(note)) << program.output().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    FirstLaunchAndHandedOver, AClipNamedInBytesThatAreNotUtf8,
    ::testing::Values(
        ClipNamedInBytes{"AtFirstLaunch", false, "dark", "odd\xff\xfe.qvxc", "odd\\xff\\xfe.qvxc",
                         "Import complete: added 1, 1 failed (odd\\xff\\xfe.qvxc: Name is not valid UTF-8)"},
        ClipNamedInBytes{"HandedOver", true, "light", "odd\xff\xfe.qvxc", "odd\\xff\\xfe.qvxc",
                         "Import complete: added 1, 1 failed (odd\\xff\\xfe.qvxc: Name is not valid UTF-8)"},
        ClipNamedInBytes{"InAFolderSoNamed", false, "light", "odd\xff/A001_C002.qvxc", "odd\\xff/A001_C002.qvxc",
                         "Import complete: added 1, 1 failed (A001_C002.qvxc: Folder name is not valid UTF-8)"}),
    [](const ::testing::TestParamInfo<ClipNamedInBytes>& info) { return std::string(info.param.name); });

// Clips handed over by second launches are each the one shown, paused: while the clip on show
// plays, and while the non-modal "Performance Warning" box is up (the first clip read slowly, as
// from a slow disk, plays far below its rate). Only a box that holds the window keeps a handed
// clip from being shown.
class HandedOverClips : public WindowSession, public ::testing::WithParamInterface<bool> {};

TEST_P(HandedOverClips, AreEachTheOneShown) {
    const bool underNotice = GetParam();
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    if (underNotice) {
        program.setPreloadedLibrary(QStringLiteral(QUORVEX_FAULT_PRELOAD));
        program.setEnvironmentVariable(QStringLiteral("QUORVEX_MMAP"), QStringLiteral("0"));
        program.setEnvironmentVariable(QStringLiteral("QUORVEX_FAULT_SLOW_READ"), QStringLiteral("150:SLOW"));
    }
    // Ten seconds at 24 fps: long enough to be found slow before it ends.
    const fs::path first = dir_ / "clips" / "A001_SLOW.qvxc";
    ASSERT_FALSE(writeSyntheticClip(first, 256, 144, 240).empty());
    startWith(program, first, 240);
    ASSERT_FALSE(HasFatalFailure());
    auto playing = [&] {
        return program.widget(QStringLiteral("pushButton_playpause"))[QStringLiteral("accessibleName")].toString() ==
               QStringLiteral("Pause");
    };
    auto play = [&] {
        // From elsewhere: a press where the pointer rested before the window came under it is lost.
        ASSERT_TRUE(moveTo({0, 0}));
        ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_playpause")))));
        ASSERT_TRUE(program.waitFor(playing, 5000));
    };
    auto noticeUp = [&] { return program.widget(QStringLiteral("DialogConfirm"))[QStringLiteral("visible")].toBool(); };
    if (underNotice) {
        play();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(program.waitFor(noticeUp, 30000)) << "no Performance Warning";
        EXPECT_FALSE(program.ask(QStringLiteral("modal"))[QStringLiteral("open")].toBool());
    }

    for (const char* name : {"B001_C001.qvxc", "C001_C001.qvxc", "D001_C001.qvxc", "E001_C001.qvxc"}) {
        SCOPED_TRACE(name);
        if (!underNotice) {
            play();
            ASSERT_FALSE(HasFatalFailure());
        }
        const int row = program.importRows().size();
        const ProgramResult second = runProgram({qpath(newClip(name))}, dir_.path(), program.environment(), 30000);
        EXPECT_EQ(second.exitCode, 0) << second.log;
        ASSERT_TRUE(program.waitFor([&] { return program.importRows().size() == row + 1; })) << row;
        EXPECT_TRUE(program.waitFor([&] { return program.title().contains(QString::fromLatin1(name)); }, 5000))
            << program.title().toStdString();
        EXPECT_EQ(program.ask(QStringLiteral("list listWidget_import"))[QStringLiteral("current")].toInt(), row);
        EXPECT_TRUE(program.waitFor([&] {
            return program.text(QStringLiteral("timeRangeInfoLabel")).endsWith(QStringLiteral("Total 24"));
        }, 5000)) << program.text(QStringLiteral("timeRangeInfoLabel")).toStdString();
        EXPECT_FALSE(playing());
        if (underNotice) {
            EXPECT_TRUE(noticeUp());
        }
    }
    EXPECT_EQ(program.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(WhilePlayingAndUnderANotice, HandedOverClips, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "UnderPerformanceWarning" : "WhilePlaying");
                         });

// A launch that gives up on a window that does not answer (stopped, as a held event loop would
// be) withdraws its clip: ended by SIGTERM or SIGINT, or once its wait has run out (shortened for
// the test), it names the clip as not handed over (exit 2), and the window, let go on, drops it
// unopened. The next launch hands its clip over as usual and exits 0 once the window has listed
// it.
struct GivingUp {
    const char* name;
    int signal;  // 0: the wait runs out
    const char* why;
};

void PrintTo(const GivingUp& row, std::ostream* out) { *out << row.name; }

class ALaunchThatGivesUp : public WindowSession, public ::testing::WithParamInterface<GivingUp> {};

TEST_P(ALaunchThatGivesUp, LeavesItsClipUnopenedByTheStoppedWindow) {
    const GivingUp& row = GetParam();
    const fs::path withdrawn = newClip("B001_C001.qvxc");
    const fs::path next = newClip("C001_C001.qvxc");
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    ASSERT_TRUE(program.start({})) << program.output().toStdString();
    ASSERT_TRUE(program.waitFor([&] { return program.text(QStringLiteral("label_import_name")) == QStringLiteral("Clips 0"); }));

    QProcessEnvironment env = program.environment();
    const fs::path launchLog = dir_ / "launch.log";
    env.insert(QStringLiteral("QUORVEX_LOG_FILE"), qpath(launchLog));
    if (row.signal == 0) env.insert(QStringLiteral("QUORVEX_TEST_HAND_OVER_WAIT_MS"), QStringLiteral("3000"));
    ASSERT_TRUE(program.signal(SIGSTOP));
    QProcess launch;
    startProgram(launch, {qpath(withdrawn)}, dir_.path(), env);
    ASSERT_TRUE(launch.waitForStarted(10000));
    // The clip is in the stopped window's socket.
    EXPECT_TRUE(program.waitFor(
        [&] { return readFileBytes(launchLog).find("[SingleInstance] Sent the files") != std::string::npos; }))
        << readFileBytes(launchLog);
    if (row.signal != 0) {
        ASSERT_EQ(::kill(static_cast<pid_t>(launch.processId()), row.signal), 0);
    }
    const ProgramResult gaveUp = finishProgram(launch, env, 30000);
    ASSERT_TRUE(program.signal(SIGCONT));
    EXPECT_EQ(gaveUp.exitCode, 2) << gaveUp.log;
    EXPECT_EQ(gaveUp.err.toStdString(), std::string("quorvex: ") + row.why + "; not handed over: " +
                                            withdrawn.string() + " (log: " + launchLog.string() + ")\n");

    const fs::path log = dir_ / "home" / "quorvex.log";
    EXPECT_TRUE(program.waitFor([&] {
        return readFileBytes(log).find("[SingleInstance] Dropped the files offered") != std::string::npos ||
               !program.importRows().isEmpty();
    })) << readFileBytes(log);
    EXPECT_TRUE(program.importRows().isEmpty()) << QJsonDocument(program.importRows()).toJson().toStdString();

    const ProgramResult handedOver = runProgram({qpath(next)}, dir_.path(), program.environment(), 30000);
    EXPECT_EQ(handedOver.exitCode, 0) << handedOver.log;
    // Listed before the launch ended.
    const QJsonArray rows = program.importRows();
    ASSERT_EQ(rows.size(), 1) << QJsonDocument(rows).toJson().toStdString();
    EXPECT_EQ(rows.at(0).toObject()[QStringLiteral("name")].toString(), QStringLiteral("C001_C001.qvxc"));
    EXPECT_EQ(program.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    BySignalAndByTheWait, ALaunchThatGivesUp,
    ::testing::Values(GivingUp{"Sigterm", SIGTERM, "interrupted by SIGTERM while waiting for the running window"},
                      GivingUp{"Sigint", SIGINT, "interrupted by SIGINT while waiting for the running window"},
                      GivingUp{"WaitRunsOut", 0, "the running window neither took the files nor ended within 3 s"}),
    [](const ::testing::TestParamInfo<GivingUp>& info) { return std::string(info.param.name); });

// A value typed into a field and not yet confirmed (no Return, the pointer still on the field) is
// what the field shows: closing the window, by its close button or by SIGTERM, keeps it as leaving
// the field would. Every settings field: the six adjustments, the custom frame size and the speed.
struct TypedField {
    const char* name;     // for the test's name
    const char* field;    // object name
    const char* typed;
    const char* stored;   // key in the clip's stored settings
    double expected;
    const char* before;   // a step that shows the field: "custom size" or "speed on"; empty for none
};

const TypedField kTypedFields[] = {
    {"Exposure", "lineEdit_Exposure", "2.10", "fExposureCompensation", 2.10, ""},
    {"Lightness", "lineEdit_Lightness", "37", "nLightness", 37, ""},
    {"WB", "lineEdit_WB", "5600", "nWB", 5600, ""},
    {"CC", "lineEdit_Tint", "3.4", "fTint", 3.4, ""},
    {"Contrast", "lineEdit_Contrast", "-25", "fContrast", -25, ""},
    {"Saturation", "lineEdit_Saturation", "40", "fSaturation", 40, ""},
    {"Width", "spinBox_frame_width", "3000", "outputWidth", 3000, "custom size"},
    {"Height", "spinBox_frame_height", "2000", "outputHeight", 2000, "custom size"},
    {"Speed", "playbackSpeedSpinBox", "2.5", "playbackSpeedFactor", 2.5, "speed on"},
};

void PrintTo(const TypedField& typed, std::ostream* out) { *out << typed.name << " " << typed.typed; }

class ClosingWhileEditing : public WindowSession,
                            public ::testing::WithParamInterface<std::tuple<TypedField, int>> {};

TEST_P(ClosingWhileEditing, KeepsTheValueTypedIntoAField) {
    const auto& [typed, closing] = GetParam();
    const QString field = QString::fromLatin1(typed.field);
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    startWith(program, newClip("A001_C001.qvxc"), 24);
    ASSERT_FALSE(HasFatalFailure());
    if (std::string(typed.before) == "custom size") {
        // "Custom", the last of the frame sizes offered for a 256x144 clip.
        ASSERT_TRUE(program.ask(QStringLiteral("choose comboBox_frame_resolution 6"))[QStringLiteral("ok")].toBool());
    } else if (std::string(typed.before) == "speed on") {
        ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("playbackSpeedToggle")))));
    }
    ASSERT_TRUE(program.waitFor([&] {
        const QJsonObject shown = program.widget(field);
        return shown[QStringLiteral("visible")].toBool() && shown[QStringLiteral("enabled")].toBool();
    })) << typed.field;
    // The speed field shows its suffix after the number.
    const QString text = QString::fromLatin1(typed.typed);
    ASSERT_TRUE(clickAt(centreOf(program.widget(field))) && key(QStringLiteral("ctrl+a")) &&
                xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), QStringLiteral("--"), text}));
    ASSERT_TRUE(program.waitFor([&] { return program.text(field).startsWith(text); }, 10000))
        << program.text(field).toStdString();
    if (closing == 0) {
        EXPECT_EQ(program.quit(), 0) << program.output().toStdString();
    } else {
        ASSERT_TRUE(program.signal(closing));
        EXPECT_EQ(program.waitForEnd(), 0) << program.output().toStdString();
    }
    const QJsonObject stored = storedClip("A001_C001.qvxc").value(QStringLiteral("uiParams")).toObject();
    EXPECT_NEAR(stored.value(QString::fromLatin1(typed.stored)).toDouble(-1000.0), typed.expected, 1e-4)
        << typed.stored;
}

INSTANTIATE_TEST_SUITE_P(ByCloseButtonAndTerm, ClosingWhileEditing,
                         ::testing::Combine(::testing::ValuesIn(kTypedFields), ::testing::Values(0, SIGTERM)),
                         [](const ::testing::TestParamInfo<std::tuple<TypedField, int>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == 0 ? "_CloseButton" : "_Sigterm");
                         });

// Closed in full screen, by its close button or by SIGTERM, the window opens at the next start as
// it was before full screen, maximised or at its normal geometry, with its panes shown and out of
// full screen; F then goes in and out of full screen as usual. (No window manager lays the window
// over the screen here: its state says whether it is full screen.)
struct FullScreenClose {
    const char* name;
    bool maximised;  // before full screen
    int closing;     // 0: the close button
};

void PrintTo(const FullScreenClose& close, std::ostream* out) { *out << close.name; }

class ClosingInFullScreen : public WindowSession,
                            public ::testing::WithParamInterface<FullScreenClose> {
protected:
    // "144,81 1632x918 maximised, panes shown": where the window is, its state and whether the
    // lists pane shows.
    static std::string shown(RunningProgram& program) {
        const QJsonObject window = program.ask(QStringLiteral("window"));
        const bool fullScreen = window[QStringLiteral("fullScreen")].toBool();
        const bool maximised = window[QStringLiteral("maximized")].toBool();
        return QStringLiteral("%1,%2 %3x%4 %5, panes %6")
            .arg(window[QStringLiteral("x")].toInt())
            .arg(window[QStringLiteral("y")].toInt())
            .arg(window[QStringLiteral("w")].toInt())
            .arg(window[QStringLiteral("h")].toInt())
            .arg(fullScreen  ? QStringLiteral("full screen")
                 : maximised ? QStringLiteral("maximised")
                             : QStringLiteral("normal"))
            .arg(program.widget(QStringLiteral("tabWidget"))[QStringLiteral("visible")].toBool()
                     ? QStringLiteral("shown")
                     : QStringLiteral("hidden"))
            .toStdString();
    }

    static bool hasKeyboard(RunningProgram& program) {
        return program.waitFor(
            [&] {
                return program.ask(QStringLiteral("window"))[QStringLiteral("active")].toBool();
            },
            5000);
    }

    // Presses F and waits until the window is in full screen with its panes hidden (in), or shows
    // as `out`.
    static bool pressF(RunningProgram& program, bool in, const std::string& out = {}) {
        return hasKeyboard(program) && key(QStringLiteral("f")) &&
               program.waitFor(
                   [&] {
                       const std::string now = shown(program);
                       return in ? now.find("full screen, panes hidden") != std::string::npos
                                 : now == out;
                   },
                   5000);
    }
};

TEST_P(ClosingInFullScreen, OpensTheNextStartAsTheWindowWasBeforeFullScreen) {
    const FullScreenClose& close = GetParam();
    if (!close.maximised) {
        // The store of a window the user has left unmaximised.
        QSettings stored(qpath(dir_ / "home" / ".config" / "QUORVEX" / "QUORVEX Ruru.conf"),
                         QSettings::IniFormat);
        stored.setValue(QStringLiteral("windowMaximized"), false);
    }
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    ASSERT_TRUE(program.start({})) << program.output().toStdString();
    ASSERT_TRUE(hasKeyboard(program));
    const std::string before = shown(program);
    ASSERT_NE(before.find(close.maximised ? " maximised, panes shown" : " normal, panes shown"),
              std::string::npos)
        << before;
    ASSERT_TRUE(pressF(program, true)) << shown(program);
    if (close.closing == 0) {
        EXPECT_EQ(program.quit(), 0) << program.output().toStdString();
    } else {
        ASSERT_TRUE(program.signal(close.closing));
        EXPECT_EQ(program.waitForEnd(), 0) << program.output().toStdString();
    }

    RunningProgram again(dir_ / "home", runtime_.path, QStringLiteral("light"));
    ASSERT_TRUE(again.start({})) << again.output().toStdString();
    ASSERT_TRUE(hasKeyboard(again));
    EXPECT_EQ(shown(again), before);
    EXPECT_TRUE(pressF(again, true)) << shown(again);
    EXPECT_TRUE(pressF(again, false, before)) << shown(again) << ", before full screen " << before;
    EXPECT_EQ(again.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(MaximisedAndNormal, ClosingInFullScreen,
                         ::testing::Values(FullScreenClose{"Maximised_CloseButton", true, 0},
                                           FullScreenClose{"Maximised_Sigterm", true, SIGTERM},
                                           FullScreenClose{"Normal_CloseButton", false, 0},
                                           FullScreenClose{"Normal_Sigterm", false, SIGTERM}),
                         [](const ::testing::TestParamInfo<FullScreenClose>& info) {
                             return std::string(info.param.name);
                         });

// Playback asked for before the preview can draw, right after the clip is shown, starts as soon
// as the preview is ready: auto play at start-up, and Play pressed the moment the clip is shown.
// Pressed twice at once, the second press (a pause) cancels it.
enum class AskedAtOnce { AutoPlay, PlayButton, PlayThenPause };

void PrintTo(AskedAtOnce asked, std::ostream* out) {
    *out << (asked == AskedAtOnce::AutoPlay ? "auto play" : asked == AskedAtOnce::PlayButton ? "Play" : "Play, Pause");
}

class PlayAskedAtOnce : public WindowSession, public ::testing::WithParamInterface<AskedAtOnce> {};

TEST_P(PlayAskedAtOnce, StartsOnceThePreviewIsReady) {
    const AskedAtOnce asked = GetParam();
    const fs::path clip = dir_ / "clips" / "A001_C001.qvxc";
    ASSERT_FALSE(writeSyntheticClip(clip, 256, 144, 240).empty());
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    QStringList arguments{qpath(clip)};
    if (asked == AskedAtOnce::AutoPlay) arguments.prepend(QStringLiteral("--auto-play"));
    ASSERT_TRUE(program.start(arguments)) << program.output().toStdString();
    if (asked != AskedAtOnce::AutoPlay) {
        // The title is asked for again at once, not after a pause, so the press comes before
        // the preview has drawn.
        QElapsedTimer waited;
        waited.start();
        while (!program.title().contains(QStringLiteral("A001_C001.qvxc")) && waited.elapsed() < 20000) {
        }
        ASSERT_TRUE(program.ask(QStringLiteral("click pushButton_playpause"))[QStringLiteral("ok")].toBool());
        if (asked == AskedAtOnce::PlayThenPause) {
            ASSERT_TRUE(program.ask(QStringLiteral("click pushButton_playpause"))[QStringLiteral("ok")].toBool());
        }
    }
    auto preview = [&](const char* what) { return program.ask(QStringLiteral("preview")).value(QString::fromLatin1(what)); };
    auto presented = [&] { return preview("presented").toString().toLongLong(); };
    auto button = [&] {
        return program.widget(QStringLiteral("pushButton_playpause"))[QStringLiteral("accessibleName")].toString().toStdString();
    };
    const fs::path log = dir_ / "home" / "quorvex.log";
    if (asked == AskedAtOnce::PlayThenPause) {
        ASSERT_TRUE(program.waitFor([&] { return preview("drawn").toString().toLongLong() > 0; }, 15000))
            << readFileBytes(log);
        QThread::msleep(1500);
        EXPECT_FALSE(preview("playing").toBool());
        EXPECT_EQ(button(), "Play");
        const long long still = presented();
        QThread::msleep(500);
        EXPECT_EQ(presented(), still);
    } else {
        EXPECT_TRUE(program.waitFor([&] { return preview("playing").toBool(); }, 15000)) << readFileBytes(log);
        // Frames advance.
        const long long first = presented();
        EXPECT_TRUE(program.waitFor([&] { return presented() >= first + 10; }, 15000)) << first << " then " << presented();
        EXPECT_EQ(button(), "Pause");
    }
    EXPECT_EQ(readFileBytes(log).find("play() ignored"), std::string::npos);
    EXPECT_EQ(program.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, PlayAskedAtOnce,
                         ::testing::Values(AskedAtOnce::AutoPlay, AskedAtOnce::PlayButton, AskedAtOnce::PlayThenPause),
                         [](const ::testing::TestParamInfo<AskedAtOnce>& info) {
                             switch (info.param) {
                                 case AskedAtOnce::AutoPlay: return std::string("AutoPlay");
                                 case AskedAtOnce::PlayButton: return std::string("PlayButton");
                                 case AskedAtOnce::PlayThenPause: return std::string("PlayThenPause");
                             }
                             return std::string();
                         });

// A clip whose file has gone away shows its own stored settings, greyed, not the defaults; when
// the file is back the clip opens with them.
TEST_F(WindowSession, AMissingClipShowsItsStoredSettingsGreyed) {
    const fs::path clip = newClip("A001_C001.qvxc");
    {
        RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
        startWith(program, clip, 24);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(typeInto(program, QStringLiteral("lineEdit_Exposure"), QStringLiteral("1.50")));
        ASSERT_TRUE(program.waitFor([&] { return program.text(QStringLiteral("lineEdit_Exposure")) == QStringLiteral("1.50"); }));
        EXPECT_EQ(program.quit(), 0);
    }
    const fs::path away = dir_ / "away.qvxc";
    fs::rename(clip, away);
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    ASSERT_TRUE(program.start({})) << program.output().toStdString();
    ASSERT_TRUE(program.waitFor([&] { return program.importRows().size() == 1 && !program.importRows().at(0).toObject()[QStringLiteral("available")].toBool(); }))
        << QJsonDocument(program.importRows()).toJson().toStdString();
    // The restore shows the current clip a moment after listing its row.
    (void)program.waitFor([&] { return program.text(QStringLiteral("lineEdit_Exposure")) == QStringLiteral("1.50"); }, 5000);
    const QJsonObject field = program.widget(QStringLiteral("lineEdit_Exposure"));
    EXPECT_EQ(field[QStringLiteral("text")].toString().toStdString(), "1.50");
    EXPECT_FALSE(field[QStringLiteral("enabled")].toBool());

    fs::rename(away, clip);
    EXPECT_TRUE(program.waitFor([&] { return program.widget(QStringLiteral("lineEdit_Exposure"))[QStringLiteral("enabled")].toBool(); }, 15000));
    EXPECT_EQ(program.text(QStringLiteral("lineEdit_Exposure")).toStdString(), "1.50");
    EXPECT_EQ(program.quit(), 0);
    EXPECT_NEAR(storedExposure(storedClip("A001_C001.qvxc")), 1.50, 1e-6);
}

// The export dialog's elapsed time counts from Start, second by second, also while the export
// has nothing to report yet (its clip read slowly, as from a slow disk); its primary button shows
// a pause icon, not the export icon, while the export runs.
TEST_F(WindowSession, TheExportDialogCountsFromStartAndPauseShowsItsOwnIcon) {
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    program.setPreloadedLibrary(QStringLiteral(QUORVEX_FAULT_PRELOAD));
    program.setEnvironmentVariable(QStringLiteral("QUORVEX_MMAP"), QStringLiteral("0"));
    program.setEnvironmentVariable(QStringLiteral("QUORVEX_FAULT_SLOW_READ"), QStringLiteral("1500:A001_"));
    startWith(program, newClip("A001_C001.qvxc"), 24);
    ASSERT_FALSE(HasFatalFailure());
    openExportDialog(program);
    ASSERT_FALSE(HasFatalFailure());
    const QString exportIcon = program.widget(QStringLiteral("pushButton_startpause"))[QStringLiteral("icon")].toString();
    EXPECT_FALSE(exportIcon.isEmpty());

    // "mm:ss" at the start of a time label, in seconds; -1 when it shows none.
    auto seconds = [&](const char* label) {
        static const QRegularExpression time(QStringLiteral("^(\\d\\d):(\\d\\d)"));
        const QRegularExpressionMatch match = time.match(program.text(QString::fromLatin1(label)));
        return match.hasMatch() ? match.captured(1).toInt() * 60 + match.captured(2).toInt() : -1;
    };
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_startpause")))));
    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_TRUE(program.waitFor([&] { return program.exportState() == QStringLiteral("running"); }, 5000));
    const QJsonObject pause = program.widget(QStringLiteral("pushButton_startpause"));
    EXPECT_EQ(pause[QStringLiteral("text")].toString().toStdString(), "\u2003Pause");
    EXPECT_NE(pause[QStringLiteral("icon")].toString().toStdString(), exportIcon.toStdString());
    while (sinceStart.elapsed() < 4500) {
        const int overall = seconds("label_timea");
        const int real = static_cast<int>(sinceStart.elapsed() / 1000);
        EXPECT_GE(overall, real - 1) << "at " << sinceStart.elapsed() << " ms: " << program.text(QStringLiteral("label_timea")).toStdString();
        EXPECT_LE(overall, real + 1) << "at " << sinceStart.elapsed() << " ms: " << program.text(QStringLiteral("label_timea")).toStdString();
        QThread::msleep(200);
    }
    EXPECT_GE(seconds("label_timec"), 2) << program.text(QStringLiteral("label_timec")).toStdString();
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_cancel")))));
    EXPECT_TRUE(modalBecomes(program, QString(), 30000));
    EXPECT_EQ(program.quit(), 0);
}

// The export dialog as a keyboard user meets it: the focus starts on the primary button and stays
// there unless the user moves it, also while a task is finalised (the button briefly disabled),
// so Return starts the export, a Return after the first clip has finished pauses it (never
// cancels it), the next resumes it, and at the end Return on Done closes the dialog. Both ways in,
// with two clips: Export Now from the render settings, and Export All from the queue, whose
// dialog also shows the removal switch. The clips are read slowly, as from a slow disk, so the
// run lasts while the keys go in.
struct ExportWayIn {
    const char* name;
    const char* appearance;
    bool fromQueue;
};

class ExportDialogKeys : public WindowSession, public ::testing::WithParamInterface<ExportWayIn> {
protected:
    // Select mode, both clips' check marks, then Render Selected; the export root typed in.
    void openRenderSettingsForBoth(RunningProgram& program) {
        fs::create_directories(exports());
        ASSERT_TRUE(tickFirstClips(program, 2)) << program.text(QStringLiteral("pushButton_render_selected_import")).toStdString();
        ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_render_selected_import")))));
        ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogRenderSettings")));
        ASSERT_TRUE(replaceText(program, QStringLiteral("outputRootEdit"), qpath(exports())));
    }

    void openDialog(RunningProgram& program) {
        openRenderSettingsForBoth(program);
        ASSERT_FALSE(HasFatalFailure());
        if (GetParam().fromQueue) {
            ASSERT_TRUE(exportAllFromTheQueue(program, 2));
        } else {
            ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("exportNowButton")))));
        }
        ASSERT_TRUE(exportDialogOpensReady(program)) << program.exportState().toStdString();
    }

    // "pushButton_cancel (QPushButton)"; "no focus".
    static std::string describe(const QJsonObject& focus) {
        if (!focus[QStringLiteral("has")].toBool()) return "no focus";
        return (focus[QStringLiteral("name")].toString() + QStringLiteral(" (") +
                focus[QStringLiteral("class")].toString() + QStringLiteral(")"))
            .toStdString();
    }

    static bool onPrimary(RunningProgram& program) {
        return describe(program.focus()) == "pushButton_startpause (QPushButton)";
    }

    // artifacts/ui/export_keys_<way>_<appearance>_<step>.png
    void shot(RunningProgram& program, const char* step) {
        const QString path = QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/export_keys_%1_%2_%3.png")
                                 .arg(QLatin1String(GetParam().name), QLatin1String(GetParam().appearance),
                                      QLatin1String(step));
        QThread::msleep(300);
        EXPECT_TRUE(program.saveShot(path)) << path.toStdString();
    }
};

TEST_P(ExportDialogKeys, ReturnStartsAndPausesFromTheFirstFocusAndNeverCancels) {
    RunningProgram program(dir_ / "home", runtime_.path, QString::fromLatin1(GetParam().appearance));
    program.setPreloadedLibrary(QStringLiteral(QUORVEX_FAULT_PRELOAD));
    program.setEnvironmentVariable(QStringLiteral("QUORVEX_MMAP"), QStringLiteral("0"));
    program.setEnvironmentVariable(QStringLiteral("QUORVEX_FAULT_SLOW_READ"), QStringLiteral("200:A001_"));
    ASSERT_TRUE(program.start({qpath(newClip("A001_C001.qvxc")), qpath(newClip("A001_C002.qvxc"))}))
        << program.output().toStdString();
    ASSERT_TRUE(program.waitFor([&] {
        return program.importRows().size() == 2 && program.ask(QStringLiteral("preview"))[QStringLiteral("drawn")].toString().toLongLong() > 0;
    })) << program.importRows().size();
    openDialog(program);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(program.waitFor([&] { return program.focus()[QStringLiteral("window")].toString() == QStringLiteral("DialogExport"); }, 5000))
        << describe(program.focus());
    EXPECT_TRUE(onPrimary(program)) << "the dialog opens with the focus on " << describe(program.focus());
    // Where it opens elsewhere, the user tabs to Start Export; the rest still holds.
    for (int presses = 0; presses < 4 && !onPrimary(program); ++presses) {
        const QJsonObject before = program.focus();
        ASSERT_TRUE(key(QStringLiteral("Tab")));
        ASSERT_TRUE(program.waitFor([&] { return program.focus() != before; }, 3000));
    }
    ASSERT_TRUE(onPrimary(program)) << describe(program.focus());
    shot(program, "ready");

    // Return on the primary button starts the export.
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(program.waitFor([&] { return program.exportState() == QStringLiteral("running"); }, 5000))
        << "state " << program.exportState().toStdString() << ", focus on " << describe(program.focus());
    shot(program, "running");

    // The first clip is finalised and done; the second runs, and the focus is back on Pause.
    ASSERT_TRUE(program.waitFor([&] { return program.text(QStringLiteral("label_run_count")).startsWith(QStringLiteral("1 of 2")); }, 60000))
        << program.text(QStringLiteral("label_run_count")).toStdString();
    EXPECT_TRUE(program.waitFor([&] { return onPrimary(program); }, 5000))
        << "after the first clip the focus is on " << describe(program.focus());
    EXPECT_EQ(program.exportState().toStdString(), "running");
    shot(program, "second_clip");

    // Return pauses, the next Return resumes: the run goes on to its end.
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(program.waitFor([&] { return program.exportState() == QStringLiteral("paused"); }, 5000))
        << "state " << program.exportState().toStdString() << ", focus on " << describe(program.focus());
    EXPECT_TRUE(onPrimary(program)) << describe(program.focus());
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(program.waitFor([&] { return program.exportState() == QStringLiteral("running"); }, 5000))
        << "state " << program.exportState().toStdString();
    ASSERT_TRUE(program.waitFor([&] { return program.exportState() == QStringLiteral("finished"); }, 60000))
        << "state " << program.exportState().toStdString();

    // Done has the focus; Return on it closes the dialog.
    EXPECT_TRUE(program.waitFor([&] { return onPrimary(program); }, 3000)) << "at the end the focus is on " << describe(program.focus());
    EXPECT_EQ(program.focus()[QStringLiteral("text")].toString().trimmed().toStdString(), "Done");
    shot(program, "finished");
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(modalBecomes(program, QString(), 10000));
    EXPECT_EQ(readFileBytes(dir_ / "home" / "quorvex.log").find("cancel requested"), std::string::npos);
    std::vector<fs::path> videos;
    for (const fs::path& file : filesUnder(exports()))
        if (file.extension() == ".mp4") videos.push_back(file);
    EXPECT_EQ(videos.size(), 2u);
    EXPECT_EQ(program.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(ExportNowAndExportAll, ExportDialogKeys,
                         ::testing::Values(ExportWayIn{"export_now", "light", false},
                                           ExportWayIn{"export_all", "dark", true}),
                         [](const ::testing::TestParamInfo<ExportWayIn>& info) {
                             return std::string(info.param.name) + "_" + info.param.appearance;
                         });

// After a failed export the dialog's close button keeps the gap between its icon and its text.
TEST_F(WindowSession, AFailedExportsCloseButtonKeepsItsGap) {
    const fs::path clip = newClip("A001_C001.qvxc");
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("dark"));
    startWith(program, clip, 24);
    ASSERT_FALSE(HasFatalFailure());
    openExportDialog(program);
    ASSERT_FALSE(HasFatalFailure());
    fs::remove(clip);
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_startpause")))));
    ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogConfirm"), 30000));
    EXPECT_EQ(program.text(QStringLiteral("pushButton_cancel")).toStdString(), "\u2003Close");
    // The box settles in its place before it takes a click.
    ASSERT_TRUE(showsSettled(program, QStringLiteral("pushButton_confirm")));
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_confirm")))));
    ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogExport")));
    EXPECT_EQ(program.exportState(), QStringLiteral("failed"));
    EXPECT_EQ(program.text(QStringLiteral("pushButton_cancel")).toStdString(), "\u2003Close");
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_cancel")))));
    EXPECT_TRUE(modalBecomes(program, QString()));
    EXPECT_EQ(program.quit(), 0);
}

// A failed export's "Export Failed" box opens with the focus on its one button, marked by a ring;
// Space dismisses it, and the focus is back on the export dialog's primary button, where Return
// closes the dialog.
TEST_F(WindowSession, TheExportFailedBoxOpensOnItsButtonAndGivesTheFocusBack) {
    const fs::path clip = newClip("A001_C001.qvxc");
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("dark"));
    startWith(program, clip, 24);
    ASSERT_FALSE(HasFatalFailure());
    openExportDialog(program);
    ASSERT_FALSE(HasFatalFailure());
    fs::remove(clip);
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogConfirm"), 30000));
    auto focusName = [&] { return program.focus()[QStringLiteral("name")].toString().toStdString(); };
    ASSERT_TRUE(program.waitFor([&] { return program.focus()[QStringLiteral("window")].toString() == QStringLiteral("DialogConfirm"); }, 5000));
    EXPECT_EQ(focusName(), "pushButton_confirm");
    const QJsonObject ring = program.widget(QStringLiteral("focusRing"));
    const QJsonObject ok = program.widget(QStringLiteral("pushButton_confirm"));
    EXPECT_TRUE(ring[QStringLiteral("visible")].toBool());
    EXPECT_TRUE(QRect(ring[QStringLiteral("x")].toInt(), ring[QStringLiteral("y")].toInt(), ring[QStringLiteral("w")].toInt(),
                      ring[QStringLiteral("h")].toInt())
                    .contains(QRect(ok[QStringLiteral("x")].toInt(), ok[QStringLiteral("y")].toInt(), ok[QStringLiteral("w")].toInt(),
                                    ok[QStringLiteral("h")].toInt())));
    QThread::msleep(300);
    EXPECT_TRUE(program.saveShot(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/export_failed_box_dark.png")));
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogExport")));
    EXPECT_EQ(program.exportState(), QStringLiteral("failed"));
    EXPECT_TRUE(program.waitFor([&] { return focusName() == "pushButton_startpause"; }, 5000)) << focusName();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(modalBecomes(program, QString()));
    EXPECT_EQ(program.quit(), 0);
}

// The clips list's header counts the clips the same way whether the window is empty, restored or
// filled by an import.
TEST_F(WindowSession, TheClipsHeaderCountsTheClipsAlsoWhenEmpty) {
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    ASSERT_TRUE(program.start({})) << program.output().toStdString();
    auto header = [&] { return program.text(QStringLiteral("label_import_name")).toStdString(); };
    EXPECT_TRUE(program.waitFor([&] { return header() == "Clips 0"; }, 5000)) << header();
    const ProgramResult second = runProgram({qpath(newClip("A001_C001.qvxc"))}, dir_.path(), program.environment(), 30000);
    EXPECT_EQ(second.exitCode, 0) << second.log;
    EXPECT_TRUE(program.waitFor([&] { return program.title().contains(QStringLiteral("A001_C001.qvxc")); }));
    EXPECT_EQ(header(), "Clips 1");
    EXPECT_EQ(program.quit(), 0);

    // Restored at the next start.
    RunningProgram again(dir_ / "home", runtime_.path, QStringLiteral("light"));
    ASSERT_TRUE(again.start({})) << again.output().toStdString();
    EXPECT_TRUE(again.waitFor([&] { return again.title().contains(QStringLiteral("A001_C001.qvxc")); }));
    EXPECT_EQ(again.text(QStringLiteral("label_import_name")).toStdString(), "Clips 1");
    EXPECT_EQ(again.quit(), 0);
}

// Started with SIGINT ignored (a shell's `trap '' INT`, a background job): the window leaves it
// ignored and goes on, and still closes as usual.
TEST_F(WindowSession, AnInterruptIgnoredAtStartStaysIgnored) {
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    {
        // The program inherits the ignored disposition from this process, which keeps it only
        // while the program starts.
        struct IgnoredInterrupt {
            IgnoredInterrupt() {
                struct sigaction ignore {};
                ignore.sa_handler = SIG_IGN;
                sigemptyset(&ignore.sa_mask);
                ::sigaction(SIGINT, &ignore, &previous);
            }
            ~IgnoredInterrupt() { ::sigaction(SIGINT, &previous, nullptr); }
            struct sigaction previous {};
        } ignored;
        startWith(program, newClip("A001_C001.qvxc"), 24);
    }
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(program.signal(SIGINT));
    QThread::msleep(500);
    EXPECT_TRUE(program.ask(QStringLiteral("window"))[QStringLiteral("ok")].toBool());
    EXPECT_EQ(program.quit(), 0);
}

// The window's GL context is made but can never be made current (a display whose GL breaks):
// the window stays up, its preview says it cannot draw in place of the picture, also after
// another clip is shown, Play does not wait for it, and the window closes as usual; no crash.
// Light and dark, with
// screenshots (artifacts/ui/preview_cannot_draw_<appearance>.png).
TEST_F(WindowSession, APreviewWhoseContextCannotBeMadeCurrentSaysSo) {
    const fs::path first = newClip("A001_C001.qvxc");
    const fs::path second = newClip("A001_C002.qvxc");
    for (const char* name : {"light", "dark"}) {
        const QString appearance = QString::fromLatin1(name);
        SCOPED_TRACE(appearance.toStdString());
        const fs::path home = dir_ / ("home-" + appearance.toStdString());
        RunningProgram program(home, runtime_.path, appearance);
        program.setPreloadedLibrary(QStringLiteral(QUORVEX_FAULT_PRELOAD));
        program.setEnvironmentVariable(QStringLiteral("QUORVEX_FAULT_GLX_MAKE_CURRENT"), QStringLiteral("1"));
        ASSERT_TRUE(program.start({qpath(first), qpath(second)})) << program.output().toStdString();
        const QString cannotDraw = QStringLiteral("The preview cannot draw: its OpenGL context cannot be made current");
        const auto saysItCannotDraw = [&] {
            const QJsonObject label = program.widget(QStringLiteral("label_video"));
            return label[QStringLiteral("visible")].toBool() && label[QStringLiteral("text")].toString() == cannotDraw;
        };
        EXPECT_TRUE(program.waitFor(saysItCannotDraw)) << program.text(QStringLiteral("label_video")).toStdString();
        ASSERT_TRUE(clickRow(program, 1));
        EXPECT_TRUE(program.waitFor([&] { return program.title().contains(QStringLiteral("A001_C002.qvxc")); }))
            << program.title().toStdString();
        EXPECT_TRUE(program.waitFor(saysItCannotDraw)) << program.text(QStringLiteral("label_video")).toStdString();
        // Play waits for no preview that can never draw: the button stays "Play".
        ASSERT_TRUE(program.ask(QStringLiteral("click pushButton_playpause"))[QStringLiteral("ok")].toBool());
        QThread::msleep(500);
        EXPECT_EQ(program.widget(QStringLiteral("pushButton_playpause"))[QStringLiteral("accessibleName")].toString().toStdString(),
                  "Play");
        const QString shot = QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/preview_cannot_draw_%1.png").arg(appearance);
        EXPECT_TRUE(program.saveShot(shot)) << shot.toStdString();
        EXPECT_EQ(program.quit(), 0) << program.output().toStdString();
        EXPECT_TRUE(crashReportsIn(home / "crashes").empty()) << "a crash report was written";
    }
}

// An idle window's log lines reach the file within about a second, whole: the file does not
// stop in the middle of a line until more is logged.
TEST_F(WindowSession, TheIdleWindowsLogLinesReachTheFileWithinASecond) {
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    ASSERT_TRUE(program.start({})) << program.output().toStdString();
    // The window's last start-up line; then it waits for the user.
    const std::string last = "[OSOpen] No startup files to open in primary instance";
    const fs::path log = dir_ / "home" / "quorvex.log";
    QElapsedTimer waited;
    waited.start();
    std::string text;
    while (waited.elapsed() < 3000) {
        text = readFileBytes(log);
        if (text.find(last) != std::string::npos && !text.empty() && text.back() == '\n') break;
        QThread::msleep(50);
    }
    EXPECT_NE(text.find(last), std::string::npos) << "after " << waited.elapsed() << " ms the log ends with: "
                                                 << text.substr(text.size() > 200 ? text.size() - 200 : 0);
    EXPECT_TRUE(!text.empty() && text.back() == '\n') << "the log ends in the middle of a line";
    EXPECT_EQ(program.quit(), 0);
}

}  // namespace
