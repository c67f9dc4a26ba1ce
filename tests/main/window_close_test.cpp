// Closing the real program's window while it works, as a window manager's close does (the test
// hook's "close"): while an export runs (Export Now; Export All with "Exit Confirmation" answered
// Confirm; H.264, ProRes and CinemaDNG), while many clips are imported and while a launch's list
// is offered back to it. The program ends by itself with exit code 0, writes no crash report,
// leaves nothing half written and keeps the files it finished. The clips are read slowly, as from
// a slow disk (the fault library of tests/app/headless), so an export is still at work when the
// close comes.
#include <gtest/gtest.h>

#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "main/single_instance_message.h"
#include "tests/main/window_driving.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace quorvex::test;
using quorvex::app::kSingleInstanceOffer;
namespace fs = std::filesystem;

// Every frame of an "A001_" clip takes this long to read: a clip of kClipFrames exports in a few
// seconds whatever the format.
constexpr const char* kSlowRead = "120:A001_";
constexpr int kClipFrames = 32;

bool isTemporary(const fs::path& path) { return path.string().find(".part-") != std::string::npos; }

class ClosingWhileWorking : public WindowDrivingTest<> {
protected:
    fs::path exports() const { return dir_ / "exports"; }

    fs::path newClip(const std::string& name, uint32_t width, uint32_t height, uint32_t frames) {
        const fs::path clip = dir_ / "clips" / name;
        EXPECT_FALSE(writeSyntheticClip(clip, width, height, frames).empty()) << name;
        return clip;
    }

    // The program on slowly read clips, started with them and showing the last one.
    void startSlow(RunningProgram& program, const std::vector<fs::path>& clips) {
        program.setPreloadedLibrary(QStringLiteral(QUORVEX_FAULT_PRELOAD));
        program.setEnvironmentVariable(QStringLiteral("QUORVEX_MMAP"), QStringLiteral("0"));
        program.setEnvironmentVariable(QStringLiteral("QUORVEX_FAULT_SLOW_READ"),
                                       QString::fromLatin1(kSlowRead));
        program.setEnvironmentVariable(QStringLiteral("QUORVEX_FAULT_READ_GATE"), qpath(readGate()));
        QStringList files;
        for (const fs::path& clip : clips) files << qpath(clip);
        ASSERT_TRUE(program.start(files)) << program.output().toStdString();
        ASSERT_TRUE(program.waitFor([&] {
            return program.importRows().size() == static_cast<int>(clips.size()) &&
                   program.ask(QStringLiteral("preview"))[QStringLiteral("drawn")]
                           .toString()
                           .toLongLong() > 0;
        })) << program.importRows().size();
    }

    // Outputs still being written (a file or a folder of frames under a ".part-" name) and the
    // files finished.
    std::vector<fs::path> temporaries() const {
        std::vector<fs::path> found;
        for (const fs::path& file : filesUnder(exports()))
            if (isTemporary(file)) found.push_back(file);
        return found;
    }
    std::vector<fs::path> finished() const {
        std::vector<fs::path> found;
        for (const fs::path& file : filesUnder(exports()))
            if (!isTemporary(file)) found.push_back(file);
        std::sort(found.begin(), found.end());
        return found;
    }

    // Export Now of the clip on show: the export dialog opens, ready.
    void openExportNow(RunningProgram& program, const QString& format) {
        ASSERT_TRUE(openRenderSettingsFor(program, 0));
        ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogRenderSettings")));
        ASSERT_TRUE(chooseFormatAndRoot(program, format, exports())) << format.toStdString();
        ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("exportNowButton")))));
        ASSERT_TRUE(exportDialogOpensReady(program)) << program.exportState().toStdString();
    }

    // Both clips into the export queue, then Export All from the queue's tab: the export dialog
    // opens, ready.
    void openExportAll(RunningProgram& program, const QString& format) {
        ASSERT_TRUE(tickFirstClips(program, 2))
            << program.text(QStringLiteral("pushButton_render_selected_import")).toStdString();
        ASSERT_TRUE(
            clickAt(centreOf(program.widget(QStringLiteral("pushButton_render_selected_import")))));
        ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogRenderSettings")));
        ASSERT_TRUE(chooseFormatAndRoot(program, format, exports())) << format.toStdString();
        ASSERT_TRUE(exportAllFromTheQueue(program, 2));
        ASSERT_TRUE(exportDialogOpensReady(program)) << program.exportState().toStdString();
    }

    void start(RunningProgram& program) {
        ASSERT_TRUE(program.ask(QStringLiteral("click pushButton_startpause"))[QStringLiteral("ok")]
                        .toBool());
        ASSERT_TRUE(program.waitFor(
            [&] { return program.exportState() == QStringLiteral("running"); }, 10000))
            << program.exportState().toStdString();
    }

    // Two slowly read clips queued and Export All of them to H.264 running.
    void startExportAllOfTwoClips(RunningProgram& program) {
        startSlow(program, {newClip("A001_C001.qvxc", 256, 144, kClipFrames),
                            newClip("A001_C002.qvxc", 256, 144, kClipFrames)});
        ASSERT_FALSE(HasFatalFailure());
        openExportAll(program, QStringLiteral("H.264"));
        ASSERT_FALSE(HasFatalFailure());
        start(program);
    }

    // The open question's words, one string.
    static std::string questionText(RunningProgram& program) {
        const QJsonObject modal = program.ask(QStringLiteral("modal"));
        if (modal[QStringLiteral("name")].toString() != QStringLiteral("DialogConfirm")) return {};
        QStringList labels;
        for (const QJsonValue& label : modal[QStringLiteral("labels")].toArray())
            labels << label.toString();
        return labels.join(QLatin1Char('|')).toStdString();
    }

    // The clips of the program's stored library.
    QJsonArray storedClips() const {
        for (const fs::path& file : filesUnder(dir_ / "home"))
            if (file.filename() == "file_instances_v2.json")
                return QJsonDocument::fromJson(QByteArray::fromStdString(readFileBytes(file)))
                    .object()
                    .value(QStringLiteral("fileInstances"))
                    .toArray();
        return {};
    }
    // The stored entry of the clip of that file name; empty when it is not stored.
    QJsonObject storedClip(const char* fileName) const {
        for (const QJsonValue& entry : storedClips())
            if (entry.toObject().value(QStringLiteral("fileName")).toString() ==
                QLatin1String(fileName))
                return entry.toObject();
        return {};
    }
    bool isStored(const char* fileName) const { return !storedClip(fileName).isEmpty(); }

    // The program's saved settings, every settings file in one text.
    std::string savedSettings() const {
        std::string settings;
        for (const fs::path& file : filesUnder(dir_ / "home"))
            if (file.extension() == ".conf") settings += readFileBytes(file);
        return settings;
    }

    // While this file is there the slowed clip reads wait (the fault library's read gate): the
    // export's reader holds, and a close waits for the cancelled export until it goes.
    fs::path readGate() const { return dir_ / "read_gate"; }
    void holdReads() const { dir_.writeFile("read_gate", "held"); }
    void releaseReads() const {
        fs::remove(readGate());
        fs::remove(dir_ / "read_gate.held");
    }
    // Holds the export's reads once it is within the frames of a clip (not in the checks before
    // one, nor finishing one), and waits until its reader is held there, so that a cancel then
    // waits for the export.
    void holdTheExportWithinAClip(RunningProgram& program) const {
        static const QRegularExpression exporting(QStringLiteral("^Exporting \u00b7 (\\d+)%$"));
        QString shown;
        ASSERT_TRUE(program.waitFor(
            [&] {
                shown = program.text(QStringLiteral("label_current"));  // "Exporting · 42%"
                const QRegularExpressionMatch match = exporting.match(shown);
                return match.hasMatch() && match.captured(1).toInt() > 0 &&
                       match.captured(1).toInt() < 75;
            },
            30000))
            << shown.toStdString();
        holdReads();
        ASSERT_TRUE(program.waitFor([&] { return fs::exists(dir_ / "read_gate.held"); }, 30000));
    }

    void expectEndedCleanly(RunningProgram& program, int exitCode) {
        EXPECT_EQ(exitCode, 0) << program.output().toStdString();
        EXPECT_TRUE(temporaries().empty()) << temporaries().front().string();
        EXPECT_TRUE(crashReportsIn(dir_ / "home" / "crashes").empty())
            << "a crash report was written";
    }
};

struct ExportClosed {
    const char* name;
    const char* format;  // as the render settings offer it
    bool all;            // Export All of two queued clips, else Export Now of one
};

void PrintTo(const ExportClosed& closed, std::ostream* out) { *out << closed.name; }

class ClosingDuringAnExport : public ClosingWhileWorking,
                              public ::testing::WithParamInterface<ExportClosed> {};

// Export Now: the close cancels the run; nothing of it is left. Export All: the close comes while
// the second clip is written; "Exit Confirmation" says the export runs and is answered Confirm;
// the first clip's output is kept, nothing of the second is left.
TEST_P(ClosingDuringAnExport, EndsTheProgramCleanly) {
    const ExportClosed& closed = GetParam();
    const QString format = QString::fromLatin1(closed.format);
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    std::vector<fs::path> clips{newClip("A001_C001.qvxc", 256, 144, kClipFrames)};
    if (closed.all) clips.push_back(newClip("A001_C002.qvxc", 256, 144, kClipFrames));
    startSlow(program, clips);
    ASSERT_FALSE(HasFatalFailure());
    if (closed.all) {
        openExportAll(program, format);
    } else {
        openExportNow(program, format);
    }
    ASSERT_FALSE(HasFatalFailure());
    start(program);
    ASSERT_FALSE(HasFatalFailure());

    if (!closed.all) {
        ASSERT_TRUE(program.waitFor([&] { return !temporaries().empty(); }, 30000))
            << program.exportState().toStdString();
        expectEndedCleanly(program, program.quit());
        EXPECT_TRUE(finished().empty()) << finished().front().string();
        return;
    }
    ASSERT_TRUE(program.waitFor(
        [&] {
            return program.text(QStringLiteral("label_run_count"))
                       .startsWith(QStringLiteral("1 of 2")) &&
                   !temporaries().empty();
        },
        60000))
        << program.text(QStringLiteral("label_run_count")).toStdString();
    const std::vector<fs::path> first = finished();
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(program.ask(QStringLiteral("close"))[QStringLiteral("ok")].toBool());
    ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogConfirm"), 10000))
        << QJsonDocument(program.ask(QStringLiteral("modal"))).toJson().toStdString();
    EXPECT_NE(questionText(program).find("An export is running"), std::string::npos)
        << questionText(program);
    const QString shot = QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/exit_question_%1_light.png")
                             .arg(QLatin1String(closed.name));
    EXPECT_TRUE(program.saveShot(shot)) << shot.toStdString();
    ASSERT_TRUE(
        program.ask(QStringLiteral("click pushButton_confirm"))[QStringLiteral("ok")].toBool());
    expectEndedCleanly(program, program.waitForEnd(60000));
    EXPECT_EQ(finished(), first);
}

INSTANTIATE_TEST_SUITE_P(FormatsAndWaysIn, ClosingDuringAnExport,
                         ::testing::Values(ExportClosed{"ExportNow_H264", "H.264", false},
                                           ExportClosed{"ExportNow_ProRes", "ProRes", false},
                                           ExportClosed{"ExportNow_DNG", "RAW", false},
                                           ExportClosed{"ExportAll_H264", "H.264", true},
                                           ExportClosed{"ExportAll_ProRes", "ProRes", true},
                                           ExportClosed{"ExportAll_DNG", "RAW", true}),
                         [](const ::testing::TestParamInfo<ExportClosed>& info) {
                             return std::string(info.param.name);
                         });

// "Exit Confirmation" asked while an export runs says so; when the export ends while the question
// is open its words follow: the export has finished, and the queue it emptied is no longer
// mentioned. Confirm then ends the program with both outputs kept.
TEST_F(ClosingWhileWorking, TheExitQuestionFollowsAnExportThatEndsWhileItIsOpen) {
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("dark"));
    startExportAllOfTwoClips(program);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(program.ask(QStringLiteral("close"))[QStringLiteral("ok")].toBool());
    ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogConfirm"), 10000));
    const std::string asked = questionText(program);
    EXPECT_NE(asked.find("An export is running"), std::string::npos) << asked;
    EXPECT_NE(asked.find("There are items in the Export Queue"), std::string::npos) << asked;
    EXPECT_TRUE(program.saveShot(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/exit_question_export_running_dark.png")));
    program.ask(QStringLiteral("phase asking"));

    // The export goes on under the question to its end, and removes its items from the queue,
    // without holding up the window.
    ASSERT_TRUE(program.waitFor(
        [&] { return questionText(program).find("The export has finished") != std::string::npos; },
        60000))
        << questionText(program);
    qint64 worstStall = 0;
    for (const QJsonValue& stall :
         program.ask(QStringLiteral("stalls asking"))[QStringLiteral("stalls")].toArray())
        worstStall = std::max(worstStall, stall.toObject()[QStringLiteral("ms")].toInteger());
#if defined(__SANITIZE_ADDRESS__)
    (void)worstStall;  // its checks slow every handler: a limit would measure them
#else
    EXPECT_LT(worstStall, 250)
        << QJsonDocument(program.ask(QStringLiteral("stalls asking"))).toJson().toStdString();
#endif
    const std::string after = questionText(program);
    EXPECT_EQ(after.find("An export is running"), std::string::npos) << after;
    EXPECT_EQ(after.find("There are items in the Export Queue"), std::string::npos) << after;
    EXPECT_TRUE(program.saveShot(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/exit_question_export_finished_dark.png")));
    ASSERT_TRUE(
        program.ask(QStringLiteral("click pushButton_confirm"))[QStringLiteral("ok")].toBool());
    expectEndedCleanly(program, program.waitForEnd(60000));
    EXPECT_EQ(finished().size(), 2u);
}

// SIGTERM (a logout, a service manager's stop) while "Exit Confirmation" is open over a running
// export: no one is there to answer, so the signal answers Confirm and the close goes on.
TEST_F(ClosingWhileWorking, ASignalWhileTheExitQuestionIsOpenAnswersItAndEndsTheExport) {
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    startExportAllOfTwoClips(program);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(program.waitFor([&] { return !temporaries().empty(); }, 30000));
    ASSERT_TRUE(program.ask(QStringLiteral("close"))[QStringLiteral("ok")].toBool());
    ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogConfirm"), 10000));
    ASSERT_TRUE(program.signal(SIGTERM));
    expectEndedCleanly(program, program.waitForEnd(60000));
    // The close went on: it saved the window's settings.
    EXPECT_NE(savedSettings().find("windowGeometry"), std::string::npos) << savedSettings();
}

// "Exit Confirmation" over a paused export says it is paused, light and dark; Confirm ends the
// program cleanly.
class AskingOverAPausedExport : public ClosingWhileWorking,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(AskingOverAPausedExport, SaysTheExportIsPaused) {
    const QString appearance = QString::fromLatin1(GetParam());
    RunningProgram program(dir_ / "home", runtime_.path, appearance);
    startExportAllOfTwoClips(program);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(program.ask(QStringLiteral("click pushButton_startpause"))[QStringLiteral("ok")]
                    .toBool());
    ASSERT_TRUE(program.waitFor([&] { return program.exportState() == QStringLiteral("paused"); }))
        << program.exportState().toStdString();
    ASSERT_TRUE(program.ask(QStringLiteral("close"))[QStringLiteral("ok")].toBool());
    ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogConfirm"), 10000));
    const std::string asked = questionText(program);
    EXPECT_NE(asked.find("An export is paused; quitting cancels it."), std::string::npos) << asked;
    EXPECT_EQ(asked.find("running"), std::string::npos) << asked;
    EXPECT_TRUE(program.saveShot(
        QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/exit_question_export_paused_%1.png").arg(appearance)));
    ASSERT_TRUE(
        program.ask(QStringLiteral("click pushButton_confirm"))[QStringLiteral("ok")].toBool());
    expectEndedCleanly(program, program.waitForEnd(60000));
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, AskingOverAPausedExport, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// A second SIGTERM while the close the first one began waits for the cancelled export ends the
// program at once, by the signal: the settings and the library (with the exposure typed just
// before) were saved before the wait, so only the export's temporary file is lost, and left.
TEST_F(ClosingWhileWorking, ASecondSignalWhileTheCloseWaitsForTheExportLosesOnlyItsTemporaryFile) {
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    startSlow(program, {newClip("A001_C001.qvxc", 256, 144, kClipFrames)});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(typeInto(program, QStringLiteral("lineEdit_Exposure"), QStringLiteral("0.70")));
    ASSERT_TRUE(program.waitFor(
        [&] { return program.text(QStringLiteral("lineEdit_Exposure")) == QStringLiteral("0.70"); }));
    openExportNow(program, QStringLiteral("ProRes"));
    ASSERT_FALSE(HasFatalFailure());
    start(program);
    ASSERT_FALSE(HasFatalFailure());
    holdTheExportWithinAClip(program);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(program.signal(SIGTERM));
    ASSERT_TRUE(program.waitFor(
        [&] { return program.exportState() == QStringLiteral("cancelling"); }, 10000))
        << program.exportState().toStdString();
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitForEnd(30000), -1) << "not ended by the signal";
    releaseReads();

    EXPECT_NE(savedSettings().find("windowGeometry"), std::string::npos) << savedSettings();
    EXPECT_NEAR(storedClip("A001_C001.qvxc")
                    .value(QStringLiteral("uiParams"))
                    .toObject()
                    .value(QStringLiteral("fExposureCompensation"))
                    .toDouble(-100.0),
                0.70, 1e-6)
        << QJsonDocument(storedClips()).toJson().toStdString();
    EXPECT_TRUE(finished().empty()) << finished().front().string();
    EXPECT_EQ(temporaries().size(), 1u);
    EXPECT_TRUE(crashReportsIn(dir_ / "home" / "crashes").empty()) << "a crash report was written";
}

// A second launch hands a clip over at each moment of a close during Export All: before
// "Exit Confirmation", while it is open, and once the close is confirmed and waits for the
// cancelled export (its reads held). The clip is never lost: a window that still takes files
// lists it before the launch ends; a window whose close goes on takes none, and the launch waits
// for it to end, then opens the clip in a window of its own.
enum class HandOverMoment { BeforeTheQuestion, WhileTheQuestionIsOpen, WhileTheCloseWaits };

std::string momentName(HandOverMoment moment) {
    switch (moment) {
        case HandOverMoment::BeforeTheQuestion: return "BeforeTheQuestion";
        case HandOverMoment::WhileTheQuestionIsOpen: return "WhileTheQuestionIsOpen";
        case HandOverMoment::WhileTheCloseWaits: return "WhileTheCloseWaits";
    }
    return {};
}

void PrintTo(HandOverMoment moment, std::ostream* out) { *out << momentName(moment); }

class HandingOverDuringAClose : public ClosingWhileWorking,
                                public ::testing::WithParamInterface<HandOverMoment> {};

TEST_P(HandingOverDuringAClose, KeepsTheClip) {
    const HandOverMoment moment = GetParam();
    const fs::path handed = newClip("B001_C001.qvxc", 256, 144, 8);
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    startExportAllOfTwoClips(program);
    ASSERT_FALSE(HasFatalFailure());
    auto handOver = [&] {
        const ProgramResult second =
            runProgram({qpath(handed)}, dir_.path(), program.environment(), 60000);
        EXPECT_EQ(second.exitCode, 0) << second.log;
    };
    if (moment == HandOverMoment::BeforeTheQuestion) handOver();
    ASSERT_TRUE(program.ask(QStringLiteral("close"))[QStringLiteral("ok")].toBool());
    ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogConfirm"), 10000));
    if (moment == HandOverMoment::WhileTheQuestionIsOpen) handOver();
    if (moment != HandOverMoment::WhileTheCloseWaits) {
        ASSERT_TRUE(program.ask(QStringLiteral("click pushButton_confirm"))[QStringLiteral("ok")]
                        .toBool());
        expectEndedCleanly(program, program.waitForEnd(60000));
        EXPECT_TRUE(isStored("B001_C001.qvxc"));
        return;
    }

    holdTheExportWithinAClip(program);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(
        program.ask(QStringLiteral("click pushButton_confirm"))[QStringLiteral("ok")].toBool());
    ASSERT_TRUE(program.waitFor(
        [&] { return program.exportState() == QStringLiteral("cancelling"); }, 10000))
        << program.exportState().toStdString();
    RunningProgram second(dir_ / "home", runtime_.path, QStringLiteral("light"));
    second.setHookName(QStringLiteral("hook2"));
    ASSERT_TRUE(second.launch({qpath(handed)}));
    // The launch has met the closing window (connected to it, or found it no longer listening).
    const fs::path log = dir_ / "home" / "quorvex.log";
    ASSERT_TRUE(program.waitFor([&] {
        const std::string text = readFileBytes(log);
        return text.find("New IPC client connected") != std::string::npos ||
               text.find("Waiting for the running window") != std::string::npos;
    })) << readFileBytes(log);
    releaseReads();
    expectEndedCleanly(program, program.waitForEnd(60000));
    ASSERT_TRUE(second.connectHook(60000))
        << "the launch ended without opening its clip: exit " << second.waitForEnd(1000) << "\n"
        << second.output().toStdString();
    EXPECT_TRUE(second.waitFor([&] {
        const QJsonArray rows = second.importRows();
        return std::any_of(rows.begin(), rows.end(), [](const QJsonValue& row) {
            return row.toObject()[QStringLiteral("name")].toString() ==
                   QStringLiteral("B001_C001.qvxc");
        });
    })) << QJsonDocument(second.importRows()).toJson().toStdString();
    EXPECT_EQ(second.quit(), 0);
    EXPECT_TRUE(isStored("B001_C001.qvxc"));
}

INSTANTIATE_TEST_SUITE_P(Moments, HandingOverDuringAClose,
                         ::testing::Values(HandOverMoment::BeforeTheQuestion,
                                           HandOverMoment::WhileTheQuestionIsOpen,
                                           HandOverMoment::WhileTheCloseWaits),
                         [](const ::testing::TestParamInfo<HandOverMoment>& info) {
                             return momentName(info.param);
                         });

// The test plays a launch whose list the window has offered back and that has not said go yet
// when the close comes: the close drops it like any connection not answered, the program ends as
// usual, and the clip is neither listed nor stored.
TEST_F(ClosingWhileWorking, DropsAListOfferedAndNotYetTaken) {
    const fs::path offered = newClip("B001_C001.qvxc", 64, 32, 2);
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    ASSERT_TRUE(program.start({})) << program.output().toStdString();
    QLocalSocket launch;
    launch.connectToServer(qpath(runtime_.path / "QUORVEX_Vado_Single_Instance_quorvex-tour"));
    ASSERT_TRUE(launch.waitForConnected(5000));
    QDataStream out(&launch);
    out.setVersion(QDataStream::Qt_5_6);
    out << QStringList{qpath(offered)};
    launch.flush();
    ASSERT_TRUE(launch.waitForReadyRead(10000));
    char answer = 0;
    ASSERT_TRUE(launch.getChar(&answer));
    ASSERT_EQ(answer, kSingleInstanceOffer);

    EXPECT_EQ(program.quit(), 0) << program.output().toStdString();
    EXPECT_FALSE(launch.waitForReadyRead(1000)) << "answered after the close";
    EXPECT_NE(readFileBytes(dir_ / "home" / "quorvex.log").find("[SingleInstance] Dropped the files offered"),
              std::string::npos);
    EXPECT_FALSE(isStored("B001_C001.qvxc"));
    EXPECT_TRUE(crashReportsIn(dir_ / "home" / "crashes").empty()) << "a crash report was written";
}

// Many small clips imported at once (the busy dialog up): the window closed before the import's
// first turn, or mid-way. The import is cancelled, and the program ends once its window has
// closed; the clips it had listed are kept in the library.
class ClosingDuringAnImport : public ClosingWhileWorking,
                              public ::testing::WithParamInterface<bool> {};

TEST_P(ClosingDuringAnImport, EndsTheProgram) {
    const bool midway = GetParam();
    constexpr int kClips = 100;
    QStringList files;
    for (int n = 1; n <= kClips; ++n) {
        const fs::path clip =
            dir_ / "clips" / ("B" + std::to_string(1000 + n).substr(1) + "_C001.qvxc");
        ASSERT_FALSE(writeSyntheticClip(clip, 64, 32, 2).empty());
        files << qpath(clip);
    }
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    ASSERT_TRUE(program.start(files)) << program.output().toStdString();
    int listed = 0;
    if (midway) {
        ASSERT_TRUE(program.waitFor([&] {
            listed = static_cast<int>(program.importRows().size());
            return listed >= 10;
        })) << listed;
        ASSERT_LT(listed, kClips);
    }
    EXPECT_EQ(program.quit(), 0) << program.output().toStdString();
    EXPECT_TRUE(crashReportsIn(dir_ / "home" / "crashes").empty()) << "a crash report was written";
    // What the window had listed is in the library.
    EXPECT_GE(static_cast<int>(storedClips().size()), listed);
}

INSTANTIATE_TEST_SUITE_P(AtOnceAndMidway, ClosingDuringAnImport, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Midway" : "AtOnce");
                         });

}  // namespace
