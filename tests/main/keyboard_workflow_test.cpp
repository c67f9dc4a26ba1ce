// The whole export of a clip from the keyboard alone, in the real program's window, light and
// dark: import through the program's file dialog, pick the range with the transport buttons and
// the arrow keys, tick the clip, open the render settings from the Render button, queue the clip,
// export the queue, close the export dialog, and read the exported file back. Every key goes in
// through X11 (xdotool); the program's test hook only reports where the focus is and what shows,
// and takes the screenshots of the focus on the Render button, in the render settings and in the
// export dialog. The presets drawer from the keyboard follows, with screenshots of the focus on a
// card and on its LOAD button.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QThread>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/settings/preset_store.h"
#include "core/utils/app_identity.h"
#include "tests/app/ui/video_probe_test_support.h"
#include "tests/main/program_runner.h"
#include "tests/main/window_driving.h"
#include "tests/support/clip_synth.h"

namespace {

using namespace quorvex::test;
namespace fs = std::filesystem;

constexpr int kClipFrames = 24;
constexpr int kInPoint = 3;
constexpr int kOutPoint = 8;

// "pushButton_import (QPushButton)": a focus report as a test failure names it.
std::string describe(const QJsonObject& focus) {
    if (!focus[QStringLiteral("has")].toBool()) return "no focus";
    return (focus[QStringLiteral("name")].toString() + QStringLiteral(" (") + focus[QStringLiteral("class")].toString() +
            QStringLiteral(")"))
        .toStdString();
}

QRect areaOf(const QJsonObject& report) {
    return {report[QStringLiteral("x")].toInt(), report[QStringLiteral("y")].toInt(), report[QStringLiteral("w")].toInt(),
            report[QStringLiteral("h")].toInt()};
}

class KeyboardWorkflow : public WindowDrivingTest<::testing::TestWithParam<const char*>> {
protected:
    void SetUp() override {
        WindowDrivingTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fs::create_directories(exports_);
        ASSERT_FALSE(writeSyntheticClip(clip_, 256, 144, kClipFrames).empty());
    }

    QString appearance() const { return QString::fromLatin1(GetParam()); }

    // artifacts/ui/keyboard_<appearance>_<step>.png
    void shot(RunningProgram& program, const char* step) {
        const QString path = QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/keyboard_%1_%2.png").arg(appearance(), QLatin1String(step));
        QThread::msleep(300);
        EXPECT_TRUE(program.saveShot(path)) << path.toStdString();
    }

    // Presses one key and waits until the focus has moved off the widget that had it.
    static bool pressAndLeave(RunningProgram& program, const QString& keyName) {
        const QJsonObject before = program.focus();
        return key(keyName) && program.waitFor([&] { return program.focus() != before; }, 3000);
    }

    // Presses Tab until the focus is on a widget that `reached` accepts; the stops on the way,
    // the last one included, go into `path`. False when it is not reached within `limit` presses.
    static bool tabTo(RunningProgram& program, const std::function<bool(const QJsonObject&)>& reached, int limit,
                      std::vector<QJsonObject>* path = nullptr) {
        for (int presses = 0; presses < limit; ++presses) {
            if (!pressAndLeave(program, QStringLiteral("Tab"))) return false;
            const QJsonObject focus = program.focus();
            if (path != nullptr) path->push_back(focus);
            if (reached(focus)) return true;
        }
        return false;
    }

    static std::function<bool(const QJsonObject&)> named(const QString& name) {
        return [name](const QJsonObject& focus) { return focus[QStringLiteral("name")].toString() == name; };
    }

    // The names of every stop of one round of Tab presses in a dialog, starting after the
    // widget that has the focus now and ending on it.
    static std::set<QString> tabRound(RunningProgram& program, int limit) {
        const QJsonObject start = program.focus();
        std::set<QString> names;
        std::vector<QJsonObject> path;
        (void)tabTo(program, [&](const QJsonObject& focus) { return focus == start; }, limit, &path);
        for (const QJsonObject& stop : path) names.insert(stop[QStringLiteral("name")].toString());
        return names;
    }

    // After a dialog has gone the keyboard is the window's again.
    static bool windowHasKeyboard(RunningProgram& program) {
        return program.waitFor([&] { return program.ask(QStringLiteral("window"))[QStringLiteral("active")].toBool() &&
                                            program.focus()[QStringLiteral("has")].toBool(); },
                               5000);
    }

    static std::vector<int> frame(RunningProgram& program) {
        return frameLabelNumbers(program.text(QStringLiteral("timeRangeInfoLabel")));
    }

    static bool typeText(const QString& text) {
        return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), text});
    }

    fs::path clip_ = dir_ / "clips" / "A001_C001.qvxc";
    fs::path exports_ = dir_ / "exports";
};

TEST_P(KeyboardWorkflow, ImportRangeRenderSettingsQueueAndExportWithKeysOnly) {
    RunningProgram program(dir_ / "home", runtime_.path, appearance());
    ASSERT_TRUE(program.start({})) << program.output().toStdString();
    ASSERT_TRUE(windowHasKeyboard(program)) << describe(program.focus());

    // Import: the program's own file dialog takes the clip's path and Return.
    ASSERT_TRUE(tabTo(program, named(QStringLiteral("pushButton_import")), 10)) << describe(program.focus());
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(modalBecomes(program, QStringLiteral("QFileDialog"), 10000));
    ASSERT_TRUE(program.waitFor([&] { return program.focus()[QStringLiteral("name")].toString() == QStringLiteral("fileNameEdit"); }, 5000))
        << describe(program.focus());
    ASSERT_TRUE(typeText(qpath(clip_)));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(modalBecomes(program, QString(), 10000));
    ASSERT_TRUE(program.waitFor([&] {
        return program.title().contains(QStringLiteral("A001_C001.qvxc")) && frame(program) == std::vector<int>{0, kClipFrames - 1, 0, kClipFrames};
    })) << program.title().toStdString();
    ASSERT_TRUE(windowHasKeyboard(program)) << "the keyboard is lost once the file dialog has closed: "
                                            << describe(program.focus());

    // The Import button is disabled while it imports, so the focus moved on to the clip list
    // (the next stop); Right steps frames while the list has the focus.
    if (!named(QStringLiteral("listWidget_import"))(program.focus())) {
        ASSERT_TRUE(tabTo(program, named(QStringLiteral("listWidget_import")), 3)) << describe(program.focus());
    }
    for (int step = 0; step < kInPoint; ++step) ASSERT_TRUE(key(QStringLiteral("Right")));
    ASSERT_TRUE(program.waitFor([&] { return frame(program).size() == 4 && frame(program)[2] == kInPoint; }, 5000))
        << program.text(QStringLiteral("timeRangeInfoLabel")).toStdString();

    // In and out points with the transport buttons and Return, the frames with Right.
    ASSERT_TRUE(tabTo(program, named(QStringLiteral("pushButton_is1")), 40)) << describe(program.focus());
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(program.waitFor([&] { return frame(program) == std::vector<int>{kInPoint, kClipFrames - 1, kInPoint, kClipFrames}; }, 5000))
        << program.text(QStringLiteral("timeRangeInfoLabel")).toStdString();
    for (int step = kInPoint; step < kOutPoint; ++step) ASSERT_TRUE(key(QStringLiteral("Right")));
    ASSERT_TRUE(tabTo(program, named(QStringLiteral("pushButton_is2")), 10)) << describe(program.focus());
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(program.waitFor([&] { return frame(program) == std::vector<int>{kInPoint, kOutPoint, kOutPoint, kClipFrames}; }, 5000))
        << program.text(QStringLiteral("timeRangeInfoLabel")).toStdString();

    // Select mode, then the clip row's check mark: reached with Tab right after the list, ticked
    // with Return.
    const QRect clipsPane = areaOf(program.widget(QStringLiteral("tabWidget")));
    ASSERT_TRUE(tabTo(program, named(QStringLiteral("pushButton_clip_select")), 60)) << describe(program.focus());
    ASSERT_TRUE(key(QStringLiteral("Return")));
    // Select gives way to Select All and Done; the focus moves on from it.
    ASSERT_TRUE(program.waitFor([&] { return !named(QStringLiteral("pushButton_clip_select"))(program.focus()); }, 3000));
    std::vector<QJsonObject> toCheckMark;
    const bool checkMarkReached = tabTo(
        program, [](const QJsonObject& focus) { return focus[QStringLiteral("list")].toString() == QStringLiteral("listWidget_import"); },
        6, &toCheckMark);
    std::string walked;
    for (const QJsonObject& stop : toCheckMark) walked += describe(stop) + "; ";
    ASSERT_TRUE(checkMarkReached) << "the clip row's check mark is not a Tab stop: " << walked;
    EXPECT_EQ(program.focus()[QStringLiteral("class")].toString().toStdString(), "QCheckBox");
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(program.waitFor([&] { return program.text(QStringLiteral("pushButton_render_selected_import")).contains(QStringLiteral("(1)")); }, 5000))
        << program.text(QStringLiteral("pushButton_render_selected_import")).toStdString();

    // From the check mark the Tab key stays in the clips pane, in the order it is drawn, up to
    // the Render button.
    std::vector<QJsonObject> path;
    ASSERT_TRUE(tabTo(program, named(QStringLiteral("pushButton_render_selected_import")), 40, &path))
        << describe(program.focus());
    for (const QJsonObject& stop : path)
        EXPECT_TRUE(clipsPane.contains(areaOf(stop).center())) << "Tab leaves the clips pane for " << describe(stop);
    ASSERT_EQ(path.size(), 2u) << "Remove, then Render";
    EXPECT_EQ(path.front()[QStringLiteral("name")].toString().toStdString(), "pushButton_delete_import");
    shot(program, "render_button");
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogRenderSettings"), 10000));

    // Render settings: one round of Tab stops reaches every control; the export folder is typed,
    // Add to Export Queue takes Return.
    ASSERT_TRUE(program.waitFor([&] { return program.focus()[QStringLiteral("window")].toString() == QStringLiteral("DialogRenderSettings"); }, 5000))
        << describe(program.focus());
    const std::set<QString> settingsStops = tabRound(program, 30);
    for (const char* control : {"outputRootEdit", "browseButton", "filenameCardEdit", "formatCombo", "containerCombo",
                                "profileCombo", "qualityCombo", "cancelButton", "addToQueueButton", "exportNowButton"})
        EXPECT_EQ(settingsStops.count(QString::fromLatin1(control)), 1u) << control << " is not a Tab stop";
    ASSERT_TRUE(tabTo(program, named(QStringLiteral("outputRootEdit")), 20)) << describe(program.focus());
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(typeText(qpath(exports_)));
    ASSERT_TRUE(program.waitFor([&] { return program.text(QStringLiteral("outputRootEdit")) == qpath(exports_); }, 10000));
    ASSERT_TRUE(tabTo(program, named(QStringLiteral("addToQueueButton")), 20)) << describe(program.focus());
    shot(program, "render_settings");
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(modalBecomes(program, QString(), 10000));
    ASSERT_TRUE(program.waitFor([&] {
        return program.ask(QStringLiteral("list listWidget_export_queue_panel"))[QStringLiteral("rows")].toArray().size() == 1;
    }));
    ASSERT_TRUE(windowHasKeyboard(program)) << "the keyboard is lost once the render settings have closed";

    // The export queue's tab: the tab bar takes the focus, Right shows the next tab.
    ASSERT_TRUE(tabTo(program, [&](const QJsonObject& focus) {
        return focus[QStringLiteral("class")].toString().endsWith(QStringLiteral("TabBar")) && clipsPane.contains(areaOf(focus).center());
    }, 60)) << describe(program.focus());
    ASSERT_TRUE(key(QStringLiteral("Right")));
    ASSERT_TRUE(program.waitFor([&] { return program.title().endsWith(QStringLiteral("[Export Queue]")); }, 5000))
        << program.title().toStdString();
    ASSERT_TRUE(tabTo(program, named(QStringLiteral("pushButton_queue_export_all")), 10)) << describe(program.focus());
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogExport"), 10000));
    auto exportState = [&] { return program.ask(QStringLiteral("modal"))[QStringLiteral("exportState")].toString(); };
    ASSERT_TRUE(program.waitFor([&] { return exportState() == QStringLiteral("ready"); })) << exportState().toStdString();

    // The export dialog: Tab reaches its buttons; Space presses none of them, Return does.
    ASSERT_TRUE(program.waitFor([&] { return program.focus()[QStringLiteral("window")].toString() == QStringLiteral("DialogExport"); }, 5000))
        << describe(program.focus());
    const std::set<QString> exportStops = tabRound(program, 10);
    for (const char* control : {"pushButton_cancel", "pushButton_startpause", "checkBox_removeAfterExport"})
        EXPECT_EQ(exportStops.count(QString::fromLatin1(control)), 1u) << control << " is not a Tab stop";
    if (program.focus()[QStringLiteral("name")].toString() != QStringLiteral("pushButton_startpause")) {
        ASSERT_TRUE(tabTo(program, named(QStringLiteral("pushButton_startpause")), 10)) << describe(program.focus());
    }
    ASSERT_TRUE(key(QStringLiteral("space")));
    QThread::msleep(500);
    EXPECT_EQ(exportState().toStdString(), "ready");
    shot(program, "export_dialog");
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(program.waitFor([&] { return exportState() == QStringLiteral("finished"); }, 60000))
        << exportState().toStdString() << " " << QJsonDocument(program.ask(QStringLiteral("modal"))).toJson().toStdString();
    // Done closes the dialog.
    if (program.focus()[QStringLiteral("name")].toString() != QStringLiteral("pushButton_startpause")) {
        ASSERT_TRUE(tabTo(program, named(QStringLiteral("pushButton_startpause")), 10)) << describe(program.focus());
    }
    EXPECT_EQ(program.focus()[QStringLiteral("text")].toString().trimmed().toStdString(), "Done");
    shot(program, "export_finished");
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(modalBecomes(program, QString(), 10000));
    EXPECT_TRUE(windowHasKeyboard(program)) << "the keyboard is lost once the export dialog has closed";

    // The exported file is whole: the chosen range, as H.264.
    std::vector<fs::path> videos;
    for (const fs::path& file : filesUnder(exports_))
        if (file.extension() == ".mp4") videos.push_back(file);
    ASSERT_EQ(videos.size(), 1u);
    const QString probe = probeVideo(qpath(videos.front()));
    EXPECT_TRUE(probe.contains(QStringLiteral("codec_name=h264"))) << probe.toStdString();
    EXPECT_TRUE(probe.contains(QStringLiteral("width=256"))) << probe.toStdString();
    EXPECT_TRUE(probe.contains(QStringLiteral("nb_read_frames=%1").arg(kOutPoint - kInPoint + 1))) << probe.toStdString();
    EXPECT_EQ(program.quit(), 0);
}

// The Remove Clips question from the keyboard: it opens with the focus on Cancel, the answer
// Return gives, and a ring marks the focused button, the orange Remove included. Tab goes between
// the two buttons only (the short message is no stop); Return answers Cancel wherever the focus
// is, Space presses the focused button.
TEST_P(KeyboardWorkflow, RemoveClipsOpensOnCancelAndRingsTheFocusedButton) {
    RunningProgram program(dir_ / "home", runtime_.path, appearance());
    ASSERT_TRUE(program.start({qpath(clip_)})) << program.output().toStdString();
    ASSERT_TRUE(program.waitFor([&] { return program.title().contains(QStringLiteral("A001_C001.qvxc")); }))
        << program.title().toStdString();
    ASSERT_TRUE(windowHasKeyboard(program)) << describe(program.focus());

    // Select mode, the clip's check mark, then Remove.
    ASSERT_TRUE(tabTo(program, named(QStringLiteral("pushButton_clip_select")), 60)) << describe(program.focus());
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(program.waitFor([&] { return !named(QStringLiteral("pushButton_clip_select"))(program.focus()); }, 3000));
    ASSERT_TRUE(tabTo(program, [](const QJsonObject& focus) { return focus[QStringLiteral("list")].toString() == QStringLiteral("listWidget_import"); }, 6))
        << describe(program.focus());
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(tabTo(program, named(QStringLiteral("pushButton_delete_import")), 6)) << describe(program.focus());
    // The window's Remove button has the keyboard again once the question has gone.
    auto backOnRemove = [&] { return program.waitFor([&] { return named(QStringLiteral("pushButton_delete_import"))(program.focus()); }, 5000); };

    // The ring is drawn around the control, a few pixels outside it.
    auto ringAround = [&](const QJsonObject& control) {
        const QJsonObject ring = program.widget(QStringLiteral("focusRing"));
        const QRect area = areaOf(control);
        return ring[QStringLiteral("visible")].toBool() && areaOf(ring).contains(area) &&
               areaOf(ring).adjusted(4, 4, -4, -4).intersected(area) == areaOf(ring).adjusted(4, 4, -4, -4);
    };
    auto openQuestion = [&] {
        ASSERT_TRUE(named(QStringLiteral("pushButton_delete_import"))(program.focus())) << describe(program.focus());
        ASSERT_TRUE(key(QStringLiteral("Return")));
        ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogConfirm"), 10000));
        ASSERT_TRUE(program.waitFor([&] { return program.focus()[QStringLiteral("window")].toString() == QStringLiteral("DialogConfirm"); }, 5000))
            << describe(program.focus());
    };
    auto rows = [&] { return program.importRows().size(); };

    // Return on the first focus: Cancel, the clip stays.
    openQuestion();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(describe(program.focus()), "pushButton_cancel (QPushButton)") << "the question opens with the focus elsewhere";
    EXPECT_TRUE(ringAround(program.focus())) << "no ring around the focused Cancel";
    shot(program, "remove_clips_cancel");
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(modalBecomes(program, QString(), 10000));
    EXPECT_EQ(rows(), 1);

    // Tab: Remove, then Cancel again. Return on Remove still answers Cancel.
    ASSERT_TRUE(backOnRemove()) << describe(program.focus());
    openQuestion();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pressAndLeave(program, QStringLiteral("Tab")));
    EXPECT_EQ(describe(program.focus()), "pushButton_confirm (QPushButton)");
    EXPECT_TRUE(ringAround(program.focus())) << "no ring around the focused Remove";
    shot(program, "remove_clips_remove");
    ASSERT_TRUE(pressAndLeave(program, QStringLiteral("Tab")));
    EXPECT_EQ(describe(program.focus()), "pushButton_cancel (QPushButton)") << "Tab stops on something else than the buttons";
    ASSERT_TRUE(pressAndLeave(program, QStringLiteral("Tab")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(modalBecomes(program, QString(), 10000));
    EXPECT_EQ(rows(), 1);

    // Space presses the focused button: Remove removes the clip.
    ASSERT_TRUE(backOnRemove()) << describe(program.focus());
    openQuestion();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pressAndLeave(program, QStringLiteral("Tab")));
    ASSERT_EQ(describe(program.focus()), "pushButton_confirm (QPushButton)");
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(modalBecomes(program, QString(), 10000));
    EXPECT_TRUE(program.waitFor([&] { return rows() == 0; }, 5000)) << rows();
    EXPECT_EQ(program.quit(), 0);
}

// The last job of the export queue removed from the keyboard: the emptied queue gives way to the
// clips tab, and the focus, with its ring, goes to the clips list there, not passed on out of the
// pane to the window's next enabled control (the scopes' mode box at the far right).
TEST_P(KeyboardWorkflow, RemovingTheLastQueueJobKeepsTheFocusInTheListsPane) {
    RunningProgram program(dir_ / "home", runtime_.path, appearance());
    ASSERT_TRUE(program.start({qpath(clip_)})) << program.output().toStdString();
    ASSERT_TRUE(program.waitFor([&] { return program.title().contains(QStringLiteral("A001_C001.qvxc")); }))
        << program.title().toStdString();
    ASSERT_TRUE(windowHasKeyboard(program)) << describe(program.focus());

    // The clip on show queued through its render settings, opened with Return on Render.
    ASSERT_TRUE(tabTo(program, named(QStringLiteral("pushButton_render_selected_import")), 40)) << describe(program.focus());
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogRenderSettings"), 10000));
    ASSERT_TRUE(replaceText(program, QStringLiteral("outputRootEdit"), qpath(exports_)));
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("addToQueueButton")))));
    ASSERT_TRUE(modalBecomes(program, QString(), 10000));
    auto queueRows = [&] {
        return program.ask(QStringLiteral("list listWidget_export_queue_panel"))[QStringLiteral("rows")].toArray().size();
    };
    ASSERT_TRUE(program.waitFor([&] { return queueRows() == 1; })) << queueRows();
    ASSERT_TRUE(windowHasKeyboard(program)) << describe(program.focus());

    // The queue's tab, whose header is on the right of the lists pane's top strip.
    const QRect listsPane = areaOf(program.widget(QStringLiteral("tabWidget")));
    ASSERT_TRUE(clickAt({listsPane.x() + listsPane.width() * 3 / 4, listsPane.y() + 10}));
    ASSERT_TRUE(program.waitFor([&] { return program.title().endsWith(QStringLiteral("[Export Queue]")); }, 5000))
        << program.title().toStdString();

    // Remove from the keyboard; the question's Remove pressed with Space.
    ASSERT_TRUE(tabTo(program, named(QStringLiteral("pushButton_queue_remove")), 20)) << describe(program.focus());
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(modalBecomes(program, QStringLiteral("DialogConfirm"), 10000));
    ASSERT_TRUE(program.waitFor([&] { return program.focus()[QStringLiteral("window")].toString() == QStringLiteral("DialogConfirm"); }, 5000))
        << describe(program.focus());
    ASSERT_TRUE(pressAndLeave(program, QStringLiteral("Tab")));
    ASSERT_EQ(describe(program.focus()), "pushButton_confirm (QPushButton)");
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(modalBecomes(program, QString(), 10000));
    ASSERT_TRUE(program.waitFor([&] { return queueRows() == 0 && !program.title().endsWith(QStringLiteral("[Export Queue]")); }, 5000))
        << queueRows() << " " << program.title().toStdString();
    ASSERT_TRUE(windowHasKeyboard(program)) << describe(program.focus());

    const auto onClipsList = [&] {
        const QJsonObject focus = program.focus();
        const QJsonObject ring = program.widget(QStringLiteral("focusRing"));
        return named(QStringLiteral("listWidget_import"))(focus) && ring[QStringLiteral("visible")].toBool() &&
               areaOf(ring).contains(areaOf(focus));
    };
    EXPECT_TRUE(program.waitFor(onClipsList, 5000)) << "the focus went to " << describe(program.focus());
    shot(program, "queue_emptied");
    EXPECT_TRUE(onClipsList()) << describe(program.focus());
    EXPECT_EQ(program.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Appearances, KeyboardWorkflow, ::testing::Values("light", "dark"),
                         [](const auto& info) { return std::string(info.param); });

// The presets drawer from the keyboard, in the program with the clip open and two stored
// presets ("Warm", the newer, comes first).
class PresetsDrawerKeyboard : public KeyboardWorkflow {
protected:
    void SetUp() override {
        KeyboardWorkflow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(store_.load().ok);
        for (const auto& [id, name, exposure, kelvin, savedAtMs] :
             {std::tuple{"cool", "Cool", 0.5f, 7000, 1000u}, std::tuple{"warm", "Warm", 1.5f, 4000, 2000u}}) {
            quorvex::core::PresetRecord record;
            record.id = id;
            record.name = name;
            record.createdAtMs = record.modifiedAtMs = savedAtMs;
            record.settings.exposureCompensation = exposure;
            record.settings.wb = kelvin;
            ASSERT_TRUE(store_.upsert(record).ok);
        }
        ASSERT_TRUE(program_.start({qpath(clip_)})) << program_.output().toStdString();
        ASSERT_TRUE(program_.waitFor([&] { return program_.title().contains(QStringLiteral("A001_C001.qvxc")); }))
            << program_.title().toStdString();
        ASSERT_TRUE(windowHasKeyboard(program_)) << describe(program_.focus());
        opener_ = areaOf(program_.widget(QStringLiteral("tooltip=Open saved presets")));
    }

    bool onOpener(const QJsonObject& focus) const {
        return focus[QStringLiteral("window")].toString() == QStringLiteral("MainWindowUI") && areaOf(focus) == opener_;
    }
    static bool inDrawer(const QJsonObject& focus) {
        return focus[QStringLiteral("window")].toString() == QStringLiteral("DialogPresetPanel");
    }
    bool drawerOpen() { return program_.widget(QStringLiteral("DialogPresetPanel"))[QStringLiteral("visible")].toBool(); }
    // The drawer opens, has the keyboard and has slid in.
    bool opened() {
        return drawerSlidIn(program_) && program_.waitFor([&] { return inDrawer(program_.focus()); }, 5000);
    }
    // The drawer has gone and the focus is on the button that opened it.
    bool closedBackOnOpener() {
        return program_.waitFor([&] { return !drawerOpen() && onOpener(program_.focus()); }, 5000);
    }

    quorvex::core::PresetStore store_{
        (dir_ / "home" / ".local" / "share" / quorvex::core::kOrganizationName / quorvex::core::kApplicationName)
            .string()};
    RunningProgram program_{dir_ / "home", runtime_.path, appearance()};
    QRect opener_;
};

// Return on "Open saved presets" gives the drawer the keyboard, Tab goes round its own controls
// only, Return on a card's LOAD applies that preset and Escape closes the drawer; either way the
// focus is back on the button that opened it.
TEST_P(PresetsDrawerKeyboard, OpenedWithReturnTabStaysInsideAndLoadAndEscapeGiveTheFocusBack) {
    ASSERT_TRUE(tabTo(program_, [&](const QJsonObject& focus) { return onOpener(focus); }, 80))
        << describe(program_.focus());
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(opened()) << "the focus stays outside the drawer: " << describe(program_.focus());

    // One round of Tab stops stays in the drawer and reaches the close button and every card
    // with its LOAD and delete buttons.
    const QJsonObject start = program_.focus();
    std::vector<QJsonObject> round;
    ASSERT_TRUE(tabTo(program_, [&](const QJsonObject& focus) { return focus == start; }, 20, &round))
        << "Tab does not come round in the drawer: " << describe(program_.focus());
    std::multiset<QString> stops;
    for (const QJsonObject& stop : round) {
        EXPECT_TRUE(inDrawer(stop)) << "Tab leaves the drawer for " << describe(stop);
        stops.insert(stop[QStringLiteral("name")].toString());
    }
    EXPECT_EQ(stops.count(QStringLiteral("presetPanelClose")), 1u);
    for (const char* perCard : {"presetCard", "presetLoadButton", "presetDeleteButton"})
        EXPECT_EQ(stops.count(QString::fromLatin1(perCard)), 2u) << perCard;

    // Return on the first card's LOAD applies "Warm" to the clip and closes the drawer.
    ASSERT_TRUE(tabTo(program_, named(QStringLiteral("presetCard")), 10)) << describe(program_.focus());
    shot(program_, "presets_drawer_card");
    ASSERT_TRUE(tabTo(program_, named(QStringLiteral("presetLoadButton")), 10)) << describe(program_.focus());
    shot(program_, "presets_drawer_load");
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(program_.waitFor([&] {
        return program_.text(QStringLiteral("lineEdit_Exposure")) == QStringLiteral("1.50") &&
               program_.text(QStringLiteral("lineEdit_WB")) == QStringLiteral("4000");
    }, 5000)) << program_.text(QStringLiteral("lineEdit_Exposure")).toStdString();
    ASSERT_TRUE(closedBackOnOpener()) << describe(program_.focus());

    // Opened again with Return, closed with Escape.
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(opened()) << describe(program_.focus());
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(closedBackOnOpener()) << describe(program_.focus());
    EXPECT_EQ(program_.quit(), 0);
}

// Opened with the mouse, the drawer has the keyboard too: Escape in its delete question ends the
// question only, the next Escape closes the drawer and the window has the keyboard again. The
// window's own Escape, which unticks ticked clips, is the window's: the drawer's Escape leaves
// the ticks, the window's takes them off.
TEST_P(PresetsDrawerKeyboard, OpenedWithTheMouseEscapeClosesItAfterItsOwnQuestion) {
    const auto ticked = [&] { return program_.text(QStringLiteral("pushButton_render_selected_import")).contains(QStringLiteral("(1)")); };
    ASSERT_TRUE(tickFirstClips(program_, 1)) << program_.text(QStringLiteral("pushButton_render_selected_import")).toStdString();

    ASSERT_TRUE(clickAt(centreOf(program_.widget(QStringLiteral("tooltip=Open saved presets")))));
    ASSERT_TRUE(opened()) << "the focus stays outside the drawer: " << describe(program_.focus());
    ASSERT_TRUE(tabTo(program_, named(QStringLiteral("presetDeleteButton")), 10)) << describe(program_.focus());
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(modalTakesKeys(program_, QStringLiteral("DialogConfirm"), 5000));
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(modalBecomes(program_, QString(), 5000));
    EXPECT_TRUE(drawerOpen());
    EXPECT_TRUE(program_.waitFor([&] { return inDrawer(program_.focus()); }, 5000)) << describe(program_.focus());

    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(program_.waitFor([&] { return !drawerOpen(); }, 5000)) << "Escape does not close the drawer";
    EXPECT_TRUE(windowHasKeyboard(program_)) << describe(program_.focus());
    ASSERT_TRUE(store_.load().ok);
    EXPECT_EQ(store_.records().size(), 2u) << "a preset was deleted";
    EXPECT_TRUE(ticked()) << "the drawer's Escape took the ticks off";
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(program_.waitFor([&] { return !ticked(); }, 5000)) << "the window's Escape leaves the ticks";
    EXPECT_EQ(program_.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Appearances, PresetsDrawerKeyboard, ::testing::Values("light", "dark"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
