// Driving the real program's window from outside, as a user does: the program with its test hook
// (hooked_program.h), the questions tests ask it often, X11 input through the XTEST extension
// (xdotool), and the steps several tests take.
#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "tests/main/hooked_program.h"
#include "tests/main/program_runner.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"
#include "tools/qvxc_encoder/alternating_clip.h"

namespace quorvex::test {

namespace fs = std::filesystem;

// The running program and its test hook, with the questions the tour asks often.
class RunningProgram : public HookedProgram {
public:
    RunningProgram(const fs::path& home, const fs::path& runtime, const QString& appearance,
                   const QString& program = QStringLiteral(QUORVEX_PROGRAM_PATH))
        : HookedProgram(home, runtime, appearance, program) {}

    QJsonObject widget(const QString& objectName) { return ask(QStringLiteral("widget ") + objectName); }
    QString text(const QString& objectName) { return ask(QStringLiteral("widget ") + objectName)[QStringLiteral("text")].toString(); }
    QString title() { return ask(QStringLiteral("window"))[QStringLiteral("title")].toString(); }
    QJsonArray importRows() { return ask(QStringLiteral("list listWidget_import"))[QStringLiteral("rows")].toArray(); }
    // The widget with the keyboard focus (see the hook's "focus").
    QJsonObject focus() { return ask(QStringLiteral("focus")); }
    // The open export dialog's state ("ready", "running", ...).
    QString exportState() { return ask(QStringLiteral("modal"))[QStringLiteral("exportState")].toString(); }
    // Saves the window as the user sees it to path (a PNG), its folder made first.
    bool saveShot(const QString& path) {
        fs::create_directories(fs::path(path.toStdString()).parent_path());
        return ask(QStringLiteral("shot ") + path)[QStringLiteral("ok")].toBool();
    }
};

// The numbers of the frame label "[in, out] • Current n - Total t": in, out, n, t; empty when
// the label shows no clip.
inline std::vector<int> frameLabelNumbers(const QString& label) {
    static const QRegularExpression pattern(QStringLiteral("^\\[(\\d+), (\\d+)\\] \u2022 Current (\\d+) - Total (\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(label);
    if (!match.hasMatch()) return {};
    return {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt()};
}

// X11 input through the XTEST extension, as a user's keyboard and mouse give it.
inline bool xdotool(const QStringList& args) { return QProcess::execute(QStringLiteral("xdotool"), args) == 0; }

inline QPoint centreOf(const QJsonObject& area) {
    return {area[QStringLiteral("x")].toInt() + area[QStringLiteral("w")].toInt() / 2,
            area[QStringLiteral("y")].toInt() + area[QStringLiteral("h")].toInt() / 2};
}

inline bool key(const QString& name) { return xdotool({QStringLiteral("key"), name}); }

// Where the pointer stands; (-1, -1) when xdotool cannot say.
inline QPoint pointer() {
    QProcess query;
    query.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    if (!query.waitForFinished(5000)) return {-1, -1};
    static const QRegularExpression place(QStringLiteral("X=(\\d+)\\s+Y=(\\d+)"));
    const QRegularExpressionMatch match = place.match(QString::fromLatin1(query.readAllStandardOutput()));
    return match.hasMatch() ? QPoint(match.captured(1).toInt(), match.captured(2).toInt()) : QPoint(-1, -1);
}

// Moves the pointer and waits until it is there. xdotool's --sync waits for the pointer to leave
// the place it stands on, about 15 s when that is the place asked for: such a move is left out.
inline bool moveTo(const QPoint& point) {
    return pointer() == point ||
           xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(point.x()), QString::number(point.y())});
}

inline bool clickAt(const QPoint& point) { return moveTo(point) && xdotool({QStringLiteral("click"), QStringLiteral("1")}); }

// Replaces a field's text: click into it, select all, type, commit with Return.
inline bool typeInto(RunningProgram& program, const QString& field, const QString& text) {
    const QJsonObject area = program.ask(QStringLiteral("widget ") + field);
    return area[QStringLiteral("visible")].toBool() && clickAt(centreOf(area)) &&
           xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}) &&
           xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}) &&
           xdotool({QStringLiteral("key"), QStringLiteral("Return")});
}

// Clicks the clips pane's Select and waits until Done has taken its place: select mode is on and
// the rows show their check boxes.
inline bool enterClipSelectMode(RunningProgram& program) {
    return clickAt(centreOf(program.widget(QStringLiteral("pushButton_clip_select")))) &&
           program.waitFor(
               [&] { return program.widget(QStringLiteral("pushButton_clip_done"))[QStringLiteral("visible")].toBool(); },
               5000);
}

// Select mode, then the check boxes (at the rows' left) of the first count clips, until Render
// Selected counts them.
inline bool tickFirstClips(RunningProgram& program, int count) {
    if (!enterClipSelectMode(program)) return false;
    for (int row = 0; row < count; ++row) {
        const QJsonObject area = program.importRows().at(row).toObject();
        if (!clickAt({area[QStringLiteral("x")].toInt() + 18, centreOf(area).y()})) return false;
    }
    const QString counted = QStringLiteral("(%1)").arg(count);
    return program.waitFor(
        [&] { return program.text(QStringLiteral("pushButton_render_selected_import")).contains(counted); }, 5000);
}

// Select mode, the clip's check box (at the row's left), then Render Selected.
inline bool openRenderSettingsFor(RunningProgram& program, int row) {
    if (!enterClipSelectMode(program)) return false;
    const QJsonObject area = program.importRows().at(row).toObject();
    if (!clickAt({area[QStringLiteral("x")].toInt() + 18, centreOf(area).y()})) return false;
    if (!program.waitFor([&] { return program.widget(QStringLiteral("pushButton_render_selected_import"))[QStringLiteral("enabled")].toBool(); }, 5000))
        return false;
    return clickAt(centreOf(program.widget(QStringLiteral("pushButton_render_selected_import"))));
}

inline bool clickRow(RunningProgram& program, int row) {
    const QJsonArray rows = program.importRows();
    return row < rows.size() && clickAt(centreOf(rows.at(row).toObject()));
}

// Waits up to timeoutMs until the program's modal dialog is the one of that object name (empty:
// until none is open).
inline bool modalBecomes(RunningProgram& program, const QString& name, int timeoutMs = 20000) {
    return program.waitFor(
        [&] {
            const QJsonObject modal = program.ask(QStringLiteral("modal"));
            return name.isEmpty() ? !modal[QStringLiteral("open")].toBool()
                                  : modal[QStringLiteral("name")].toString() == name;
        },
        timeoutMs);
}

// Waits up to timeoutMs until the program's modal dialog is the one of that object name and has
// the keyboard: the X server gives a new window the focus a moment after it shows, and a key typed
// before lands in the window under it, which the dialog blocks. For tests on an X server of their
// own, where no other program's window takes the focus.
inline bool modalTakesKeys(RunningProgram& program, const QString& name, int timeoutMs = 20000) {
    return program.waitFor(
        [&] {
            const QJsonObject modal = program.ask(QStringLiteral("modal"));
            return modal[QStringLiteral("name")].toString() == name && modal[QStringLiteral("active")].toBool();
        },
        timeoutMs);
}

// Waits until the presets drawer shows and has slid all the way in, so that a click lands on the
// control it aims at.
inline bool drawerSlidIn(RunningProgram& program, int timeoutMs = 5000) {
    return program.waitFor(
        [&] {
            const QJsonObject drawer = program.widget(QStringLiteral("DialogPresetPanel"));
            return drawer[QStringLiteral("visible")].toBool() && drawer[QStringLiteral("slideOffset")] == 0;
        },
        timeoutMs);
}

// Waits until the widget shows and stands still, the same in two readings in a row, so that a
// click at its centre lands on it after the layouts a change set off have moved it.
inline bool showsSettled(RunningProgram& program, const QString& name, int timeoutMs = 20000) {
    QJsonObject last;
    return program.waitFor(
        [&] {
            const QJsonObject now = program.widget(name);
            const bool settled = now[QStringLiteral("visible")].toBool() && now == last;
            last = now;
            return settled;
        },
        timeoutMs);
}

// From the render settings: Add to Queue, then, once the queue holds `jobs` jobs, its tab and
// Export All.
inline bool exportAllFromTheQueue(RunningProgram& program, int jobs) {
    if (!clickAt(centreOf(program.widget(QStringLiteral("addToQueueButton")))) || !modalBecomes(program, QString()))
        return false;
    if (!program.waitFor([&] {
            return program.ask(QStringLiteral("list listWidget_queue"))[QStringLiteral("rows")].toArray().size() == jobs;
        }))
        return false;
    // The tabs' headers are the top strip of the list panel; the queue's is on the right.
    const QJsonObject tabs = program.widget(QStringLiteral("tabWidget"));
    if (!clickAt({tabs[QStringLiteral("x")].toInt() + tabs[QStringLiteral("w")].toInt() * 3 / 4,
                  tabs[QStringLiteral("y")].toInt() + 10}))
        return false;
    if (!showsSettled(program, QStringLiteral("pushButton_queue_export_all"))) return false;
    return clickAt(centreOf(program.widget(QStringLiteral("pushButton_queue_export_all"))));
}

// Replaces the text of a line edit without committing it: click into it, select all, type.
inline bool replaceText(RunningProgram& program, const QString& field, const QString& text) {
    return clickAt(centreOf(program.widget(field))) && xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}) &&
           xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), text}) &&
           program.waitFor([&] { return program.text(field) == text; }, 10000);
}

// In the render settings: the format ("H.264", "ProRes", "RAW"), chosen through the hook, and
// the export root, made and typed in.
inline bool chooseFormatAndRoot(RunningProgram& program, const QString& format, const fs::path& root) {
    for (int index = 0; program.text(QStringLiteral("formatCombo")) != format; ++index)
        if (!program.ask(QStringLiteral("choose formatCombo %1").arg(index))[QStringLiteral("ok")].toBool()) return false;
    fs::create_directories(root);
    return replaceText(program, QStringLiteral("outputRootEdit"), qpath(root));
}

// Export Now or Export All has been pressed: the export dialog opens, ready.
inline bool exportDialogOpensReady(RunningProgram& program) {
    return modalBecomes(program, QStringLiteral("DialogExport")) &&
           program.waitFor([&] { return program.exportState() == QStringLiteral("ready"); });
}

// Clips that tests only read are made once and shared by the runs and programs that use them:
// each in a folder per geometry, so a changed clip is never taken for an old one.
inline fs::path sharedClipFolder() {
    const QString shared = qEnvironmentVariable("QUORVEX_TEST_TMP");
    return shared.isEmpty() ? fs::temp_directory_path() / "quorvex_workflow_tour"
                            : fs::path(shared.toStdString()) / "workflow_tour";
}

// Makes the shared clip at path unless it is there, under a temporary name of this process's own
// and renamed, so a run never sees half of one, also when tests beside it make the same clip.
// framesPerPicture > 0: two pictures (a ramp and bars) taking turns, that many frames each, so a
// long clip of a large size costs two frames' encoding.
inline bool sharedClip(const fs::path& path, uint32_t width, uint32_t height, uint32_t frames,
                       int framesPerPicture = 0) {
    if (fs::exists(path)) return true;
    fs::create_directories(path.parent_path());
    const fs::path partial = fs::path(path).concat(".part" + std::to_string(::getpid()));
    if (framesPerPicture > 0) {
        if (!quorvex::tools::writeAlternatingClip(partial.string(), width, height, static_cast<int>(frames),
                                                  SyntheticPattern::Gradient, SyntheticPattern::Bars, framesPerPicture))
            return false;
    } else if (writeSyntheticClip(partial, width, height, frames).empty()) {
        return false;
    }
    std::error_code error;
    fs::rename(partial, path, error);
    return !error;
}

// What a test that drives the window needs: the X server and xdotool, a private home ("home"),
// a folder for its clips ("clips") and a runtime folder for the program's sockets.
template <typename Base = ::testing::Test>
class WindowDrivingTest : public Base {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the X server";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) FAIL() << "xdotool is not installed";
        ASSERT_FALSE(runtime_.path.empty());
        fs::create_directories(dir_ / "home");
        fs::create_directories(dir_ / "clips");
    }

    TempDir dir_;
    RuntimeFolder runtime_;
};

}  // namespace quorvex::test
