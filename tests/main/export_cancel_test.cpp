// Cancel pressed in the real program's export dialog once the output in hand is whole, held there
// by the fault library of tests/app/headless: a CinemaDNG sequence at its last frame, an H.264
// file closed by its encoder, and in an Export All of two the first clip's trimmed copy. The output
// is finished and named, as on the command line, and the dialog stays in its finish state, its row
// done, and says where the output is; the rest of the run is not run. Screenshots of how the
// dialog tells: artifacts/ui/export_kept_at_cancel_<case>.png, light and dark. Cancel pressed
// while the job sets up (held as it makes its temporary output) stops it before its next set-up
// step, and the dialog closes as after any cancel, leaving nothing.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/main/window_driving.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace quorvex::test;
namespace fs = std::filesystem;

constexpr int kFrames = 8;

struct KeptAtCancel {
    const char* name;
    const char* format;  // as the render settings offer it
    bool folder;         // a DNG sequence takes its name as a folder
    // The file whose naming is held: the output's own, or the last frame of a sequence (the
    // sequence is whole from its last frame on, and its folder is named once that frame is).
    const char* held;  // null: the first under the export folder
    const char* appearance;
    bool all;  // Export All of two queued clips, else Export Now of one
};

void PrintTo(const KeptAtCancel& c, std::ostream* out) { *out << c.name; }

// The export dialog of the clips on show (Export Now of the first, or Export All of the first two)
// opened ready, for a format and into a root of their own; the fault library holds the run where
// the test names.
template <typename Param>
class ExportDialogTest : public WindowDrivingTest<::testing::TestWithParam<Param>> {
protected:
    fs::path exports() const { return this->dir_ / "exports"; }
    fs::path heldFlag() const { return this->dir_ / "held"; }

    static QStringList dialogLabels(RunningProgram& program) {
        QStringList labels;
        for (const QJsonValue& label : program.ask(QStringLiteral("modal"))[QStringLiteral("labels")].toArray())
            labels << label.toString();
        return labels;
    }

    // Export Now of the clip on show, or both clips queued and Export All from the queue's tab:
    // the export dialog opens, ready.
    void openExport(RunningProgram& program, const char* format, bool all) {
        if (all) {
            ASSERT_TRUE(tickFirstClips(program, 2));
            ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_render_selected_import")))));
        } else {
            ASSERT_TRUE(openRenderSettingsFor(program, 0));
        }
        ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogRenderSettings")));
        ASSERT_TRUE(chooseFormatAndRoot(program, QString::fromLatin1(format), exports())) << format;
        if (all) {
            ASSERT_TRUE(exportAllFromTheQueue(program, 2));
        } else {
            ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("exportNowButton")))));
        }
        ASSERT_TRUE(exportDialogOpensReady(program)) << program.exportState().toStdString();
    }

    // Start; once the fault library holds the run, Cancel, as a user; then the run goes on.
    void startAndCancelWhileHeld(RunningProgram& program) {
        ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_startpause")))));
        ASSERT_TRUE(program.waitFor([&] { return fs::exists(heldFlag()); }, 60000))
            << program.exportState().toStdString();
        ASSERT_EQ(program.exportState().toStdString(), "running");
        ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_cancel")))));
        ASSERT_TRUE(program.waitFor([&] { return program.exportState() == QStringLiteral("cancelling"); }, 10000))
            << program.exportState().toStdString();
        fs::remove(heldFlag());
    }
};

class CancelOnceTheOutputIsWhole : public ExportDialogTest<KeptAtCancel> {};

TEST_P(CancelOnceTheOutputIsWhole, KeepsTheOutputAndSaysWhereItIs) {
    const KeptAtCancel& c = GetParam();
    RunningProgram program(dir_ / "home", runtime_.path, QString::fromLatin1(c.appearance));
    program.setPreloadedLibrary(QStringLiteral(QUORVEX_FAULT_PRELOAD));
    program.setEnvironmentVariable(QStringLiteral("QUORVEX_FAULT_HOLD_AT_RENAME_FILE"),
                                   c.held != nullptr ? QString::fromLatin1(c.held) : qpath(exports()));
    program.setEnvironmentVariable(QStringLiteral("QUORVEX_FAULT_HOLD_FLAG"), qpath(heldFlag()));
    QStringList clips;
    for (const char* name : {"A001_C001.qvxc", "A001_C002.qvxc"}) {
        if (!c.all && clips.size() == 1) break;
        const fs::path clip = dir_ / "clips" / name;
        ASSERT_FALSE(writeSyntheticClip(clip, 128, 64, kFrames).empty());
        clips << qpath(clip);
    }
    ASSERT_TRUE(program.start(clips)) << program.output().toStdString();
    ASSERT_TRUE(program.waitFor([&] {
        return program.importRows().size() == clips.size() &&
               program.ask(QStringLiteral("preview"))[QStringLiteral("drawn")].toString().toLongLong() > 0;
    }));
    openExport(program, c.format, c.all);
    ASSERT_FALSE(HasFatalFailure());

    // The first output is whole and waits just before its name.
    startAndCancelWhileHeld(program);
    ASSERT_FALSE(HasFatalFailure());

    // The dialog stays, finished, and says where the output is.
    EXPECT_TRUE(program.waitFor([&] { return program.exportState() != QStringLiteral("cancelling"); }, 30000));
    ASSERT_EQ(program.exportState().toStdString(), "finished")
        << "the dialog " << (program.ask(QStringLiteral("modal"))[QStringLiteral("open")].toBool() ? "stayed" : "closed");
    std::vector<fs::path> outputs;
    for (fs::directory_iterator it(exports()), end; it != end; ++it) outputs.push_back(it->path());
    ASSERT_EQ(outputs.size(), 1u) << "only the first output, under its final name";
    const fs::path output = outputs.front();
    EXPECT_EQ(output.string().find(".part-"), std::string::npos) << output;
    EXPECT_EQ(fs::is_directory(output), c.folder) << output;
    EXPECT_TRUE(dialogLabels(program).contains(
        QStringLiteral("The cancel came while its output was being finished; it is complete as ") + qpath(output)))
        << dialogLabels(program).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(program.text(QStringLiteral("taskStatusValue")).toStdString(), "DONE");
    EXPECT_EQ(program.text(QStringLiteral("pushButton_startpause")).trimmed().toStdString(), "Done");
    EXPECT_TRUE(program.text(QStringLiteral("label_run_count")).startsWith(QStringLiteral("1 of ")))
        << program.text(QStringLiteral("label_run_count")).toStdString();
    EXPECT_TRUE(program.saveShot(
        QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/export_kept_at_cancel_%1.png").arg(QLatin1String(c.name))));
    if (c.all) {
        // The second clip was not run; the queue keeps it, the first is gone as after any success.
        const QJsonArray queue = program.ask(QStringLiteral("list listWidget_queue"))[QStringLiteral("rows")].toArray();
        ASSERT_EQ(queue.size(), 1);
        EXPECT_TRUE(queue.at(0)[QStringLiteral("name")].toString().contains(QStringLiteral("A001_C002")))
            << queue.at(0)[QStringLiteral("name")].toString().toStdString();
    }

    // The keyboard ends it: the focus is on Done.
    EXPECT_EQ(program.focus()[QStringLiteral("name")].toString().toStdString(), "pushButton_startpause");
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(modalBecomes(program, QString()));
    // With a clip left in the queue, closing asks first.
    program.ask(QStringLiteral("close"));
    if (c.all) {
        EXPECT_TRUE(modalBecomes(program, QStringLiteral("DialogConfirm")));
        program.ask(QStringLiteral("click pushButton_confirm"));
    }
    EXPECT_EQ(program.waitForEnd(), 0) << program.output().toStdString();
}

// A trimmed clip of an Export Now reports its whole output done before naming it, and the dialog
// is finished by then: its Cancel is a Close. In an Export All it is the first of two.
INSTANTIATE_TEST_SUITE_P(
    Formats, CancelOnceTheOutputIsWhole,
    ::testing::Values(KeptAtCancel{"Dng_dark", "RAW", true, "_00000007.DNG.part-", "dark", false},
                      KeptAtCancel{"H264_light", "H.264", false, nullptr, "light", false},
                      KeptAtCancel{"QvxcClipFirstOfTwo_dark", "QVXC Clip", false, nullptr, "dark", true}),
    [](const ::testing::TestParamInfo<KeptAtCancel>& info) { return std::string(info.param.name); });

struct CancelledInSetUp {
    const char* name;
    const char* format;   // as the render settings offer it
    const char* stopped;  // what the log says of the step the job stopped before
    const char* later;    // a log line of a later set-up step, which must not run
};

void PrintTo(const CancelledInSetUp& c, std::ostream* out) { *out << c.name; }

class CancelWhileTheJobSetsUp : public ExportDialogTest<CancelledInSetUp> {};

TEST_P(CancelWhileTheJobSetsUp, StopsItBeforeItsNextStepAndLeavesNothing) {
    const CancelledInSetUp& c = GetParam();
    RunningProgram program(dir_ / "home", runtime_.path, QStringLiteral("light"));
    program.setPreloadedLibrary(QStringLiteral(QUORVEX_FAULT_PRELOAD));
    // The job has made its temporary output (a video's file, a sequence's folder) and waits.
    program.setEnvironmentVariable(QStringLiteral("QUORVEX_FAULT_HOLD_AT_CREATE"), QStringLiteral(".part-"));
    program.setEnvironmentVariable(QStringLiteral("QUORVEX_FAULT_HOLD_FLAG"), qpath(heldFlag()));
    const fs::path clip = dir_ / "clips" / "A001_C001.qvxc";
    ASSERT_FALSE(writeSyntheticClip(clip, 128, 64, kFrames).empty());
    ASSERT_TRUE(program.start({qpath(clip)})) << program.output().toStdString();
    ASSERT_TRUE(program.waitFor([&] {
        return program.importRows().size() == 1 &&
               program.ask(QStringLiteral("preview"))[QStringLiteral("drawn")].toString().toLongLong() > 0;
    }));
    openExport(program, c.format, false);
    ASSERT_FALSE(HasFatalFailure());
    startAndCancelWhileHeld(program);
    ASSERT_FALSE(HasFatalFailure());

    // The dialog closes as after any cancel; nothing of the output stays.
    EXPECT_TRUE(modalBecomes(program, QString(), 30000)) << program.exportState().toStdString();
    EXPECT_TRUE(fs::is_empty(exports())) << "nothing of a cancelled output stays";
    EXPECT_EQ(program.quit(), 0) << program.output().toStdString();
    // The log is whole once the program has ended.
    const std::string log = readFileBytes(dir_ / "home" / "quorvex.log");
    EXPECT_NE(log.find(c.stopped), std::string::npos) << c.stopped;
    EXPECT_EQ(log.find(c.later), std::string::npos) << "a later set-up step ran: " << c.later;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CancelWhileTheJobSetsUp,
    ::testing::Values(CancelledInSetUp{"H264", "H.264", "VideoExporter: cancelled during set-up, before opening the encoder",
                                       "VideoExporter: encoder started"},
                      CancelledInSetUp{"Dng", "RAW", "DngExporter: cancelled during set-up, before checking the free space",
                                       "reason=startup-minimum-reserve"}),
    [](const ::testing::TestParamInfo<CancelledInSetUp>& info) { return std::string(info.param.name); });

}  // namespace
