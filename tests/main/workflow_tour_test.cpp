// One session of the real program as a cinematographer meets it, on a fresh home folder: start
// with three clips, look at them, find the one whose file went away, play, step, mark in and
// out, scrub, adjust the picture, keep it as a preset, reset and load it, queue a short range as
// H.264 and as DNG and export the queue, quit and start again. The 4608x3072 camera original
// plays for two seconds with the scopes shown. And a shorter session zooms in on the camera
// original and out again.
// The window is driven from outside with X11 input (xdotool); the program's test hook
// (QUORVEX_TEST_HOOK) only reports state, takes the screenshots and watches the event loop.
// No stall of the event loop may pass 250 ms, from the window's first appearance on, opening the
// 4608x3072 clip and the preview's own painting included; on a busy machine the time the program's
// threads and the X server waited for a CPU is the machine's, not a stall.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "tests/app/dng/dng_read_back.h"
#include "tests/app/ui/video_probe_test_support.h"
#include "tests/main/program_runner.h"
#include "tests/main/window_driving.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace quorvex::test;
namespace fs = std::filesystem;

constexpr qint64 kStallLimitMs = 250;
// The camera original: two seconds at 24 fps, a picture changing every half second.
constexpr int kBigFrames = 48;
constexpr int kBigFramesPerPicture = 12;

QRect rectOf(const QJsonValue& area) {
    const QJsonObject object = area.toObject();
    return {object[QStringLiteral("x")].toInt(), object[QStringLiteral("y")].toInt(), object[QStringLiteral("w")].toInt(),
            object[QStringLiteral("h")].toInt()};
}

// A screenshot of the window with the developed picture in it, where the picture is, and where
// the program's other windows (a toast, a notice box, a drawer) lay over the window at that
// moment; all in global coordinates.
struct PictureShot {
    QImage image;
    QPoint origin;  // of the image
    QRect picture;
    std::vector<QRect> covers;
};

// The mean brightness (0..255) of each shot's developed picture, over the pixels of the picture
// (every other one in each direction) that no other window lay over in any of the shots, so the
// shots are compared on the same pixels and nothing drawn over or beside the picture counts. NaN
// when no such pixel is left.
std::vector<double> pictureBrightness(const std::vector<const PictureShot*>& shots) {
    auto covered = [&](const QPoint& point) {
        for (const PictureShot* shot : shots)
            for (const QRect& cover : shot->covers)
                if (cover.contains(point)) return true;
        return false;
    };
    std::vector<double> means;
    for (const PictureShot* shot : shots) {
        double sum = 0.0;
        int count = 0;
        for (int y = shot->picture.top(); y <= shot->picture.bottom(); y += 2) {
            for (int x = shot->picture.left(); x <= shot->picture.right(); x += 2) {
                const QPoint point(x, y);
                const QPoint inImage = point - shot->origin;
                if (covered(point) || !shot->image.rect().contains(inImage)) continue;
                sum += qGray(shot->image.pixel(inImage));
                ++count;
            }
        }
        means.push_back(count > 0 ? sum / count : std::nan(""));
    }
    return means;
}

class WorkflowTour : public WindowDrivingTest<::testing::TestWithParam<const char*>> {
protected:
    void SetUp() override {
        WindowDrivingTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fs::create_directories(QUORVEX_UI_ARTIFACT_DIR);
        // A camera original, a delivery-size clip, and one whose card is taken away after import.
        ASSERT_TRUE(sharedClip(big_, 4608, 3072, kBigFrames, kBigFramesPerPicture));
        ASSERT_TRUE(sharedClip(hd_, 1920, 1080, 72));
        ASSERT_FALSE(writeSyntheticClip(gone_, 256, 144, 24).empty());
    }

    QString appearance() const { return QString::fromLatin1(GetParam()); }

    // artifacts/ui/tour_NN_<step>.png, tour_dark_NN_<step>.png in the dark run.
    QString shotPath(const char* step) {
        const QString prefix = appearance() == QLatin1String("dark") ? QStringLiteral("tour_dark_") : QStringLiteral("tour_");
        return QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/%1%2_%3.png")
            .arg(prefix)
            .arg(++shots_, 2, 10, QLatin1Char('0'))
            .arg(QLatin1String(step));
    }

    QString shot(RunningProgram& program, const char* step) {
        const QString path = shotPath(step);
        EXPECT_TRUE(program.saveShot(path)) << path.toStdString();
        return path;
    }

    // The step's screenshot, taken once the preview shows the latest development of the settings
    // as they are, never after a fixed time.
    PictureShot pictureShot(RunningProgram& program, const char* step) {
        PictureShot taken;
        QJsonObject preview;
        EXPECT_TRUE(program.waitFor([&] {
            preview = program.ask(QStringLiteral("preview"));
            return preview[QStringLiteral("current")].toBool();
        })) << step << ": " << QJsonDocument(preview).toJson().toStdString();
        taken.picture = rectOf(preview[QStringLiteral("picture")]);
        const QString path = shotPath(step);
        const QJsonObject shot = program.ask(QStringLiteral("shot ") + path);
        EXPECT_TRUE(shot[QStringLiteral("ok")].toBool()) << path.toStdString();
        taken.image = QImage(path);
        taken.origin = QPoint(shot[QStringLiteral("x")].toInt(), shot[QStringLiteral("y")].toInt());
        for (const QJsonValue& cover : shot[QStringLiteral("covers")].toArray()) taken.covers.push_back(rectOf(cover));
        return taken;
    }

    // The two large clips are made once for the light and the dark run (the tour never changes
    // them); the one whose file goes away is the run's own.
    fs::path big_ = sharedClipFolder() / "4608x3072x48x12" / "A001_C001_4608.qvxc";
    fs::path gone_ = dir_ / "clips" / "A001_C002_GONE.qvxc";
    fs::path hd_ = sharedClipFolder() / "1920x1080x72" / "A001_C003_1920.qvxc";
    // The program's home in memory: after a user's action the program flushes its settings and
    // clip library to the disk on the GUI thread (QSettings always does), a few milliseconds on a
    // workstation's disk but up to 120 ms a flush on the shared storage of a test machine. The
    // tour judges the event loop's own work, not that storage.
    TempDir home_{TempDir::Place::Memory};
    int shots_ = 0;
};

TEST_P(WorkflowTour, ImportPlayAdjustPresetsAndRestoreWithoutStalls) {
    RunningProgram program(home_.path(), runtime_.path, appearance());
    ASSERT_TRUE(program.start({qpath(big_), qpath(gone_), qpath(hd_)})) << program.output().toStdString();

    // The clips appear in the order given; the last opens paused at its first frame.
    ASSERT_TRUE(program.waitFor([&] { return program.importRows().size() == 3; }));
    ASSERT_TRUE(program.waitFor([&] {
        return program.title().contains(QStringLiteral("A001_C003_1920.qvxc")) &&
               program.text(QStringLiteral("timeRangeInfoLabel")).contains(QStringLiteral("Current 0 - Total 72"));
    })) << program.title().toStdString();
    const QJsonArray rows = program.importRows();
    EXPECT_EQ(rows.at(0).toObject()[QStringLiteral("name")].toString(), QStringLiteral("A001_C001_4608.qvxc"));
    EXPECT_EQ(rows.at(2).toObject()[QStringLiteral("name")].toString(), QStringLiteral("A001_C003_1920.qvxc"));
    QThread::msleep(500);
    shot(program, "clips_imported");

    // The camera original opens in the viewer.
    program.ask(QStringLiteral("phase open-4608x3072"));
    ASSERT_TRUE(clickRow(program, 0));
    ASSERT_TRUE(program.waitFor([&] {
        return program.title().contains(QStringLiteral("A001_C001_4608.qvxc")) &&
               program.text(QStringLiteral("timeRangeInfoLabel")).contains(QStringLiteral("Total %1").arg(kBigFrames));
    })) << program.title().toStdString();
    QThread::msleep(1000);
    shot(program, "camera_original");

    // It plays to its end with the scopes shown; halfway, in its second picture, the scopes show
    // that picture (they may lag it by a frame or two).
    program.ask(QStringLiteral("phase playing-4608x3072"));
    auto current = [&] {
        const std::vector<int> numbers = frameLabelNumbers(program.text(QStringLiteral("timeRangeInfoLabel")));
        return numbers.empty() ? -1 : numbers[2];
    };
    auto playLabel = [&] { return program.ask(QStringLiteral("widget pushButton_playpause"))[QStringLiteral("accessibleName")].toString(); };
    ASSERT_EQ(current(), 0);
    ASSERT_TRUE(key(QStringLiteral("space")));
    EXPECT_TRUE(program.waitFor([&] { return current() >= kBigFramesPerPicture + 4; }, 15000))
        << program.text(QStringLiteral("timeRangeInfoLabel")).toStdString();
    const QString playingShot = QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/playing_4k_scopes_%1.png").arg(appearance());
    EXPECT_TRUE(program.saveShot(playingShot));
    EXPECT_TRUE(program.waitFor([&] { return playLabel() == QStringLiteral("Play"); }, 30000))
        << "still playing at " << current();
    EXPECT_EQ(current(), kBigFrames - 1);
    std::string playingStalls;
    for (const QJsonValue& value : program.ask(QStringLiteral("stalls playing-4608x3072"))[QStringLiteral("stalls")].toArray()) {
        const QJsonObject stall = value.toObject();
        playingStalls += QStringLiteral("  %1 ms (%2 ms waiting for a CPU left out) %3\n")
                             .arg(stall[QStringLiteral("ms")].toInteger())
                             .arg(stall[QStringLiteral("waited")].toInteger())
                             .arg(stall[QStringLiteral("ran")].toVariant().toStringList().join(QStringLiteral("; ")))
                             .toStdString();
    }
    std::printf("event-loop stalls of 50 ms or more while the 4608x3072 clip played (%s):\n%s", GetParam(),
                playingStalls.empty() ? "  none\n" : playingStalls.c_str());

    // The clip whose file went away is marked when the user reaches for it.
    program.ask(QStringLiteral("phase missing"));
    fs::remove(gone_);
    ASSERT_TRUE(clickRow(program, 1));
    EXPECT_TRUE(program.waitFor([&] {
        const QJsonObject row = program.importRows().at(1).toObject();
        return !row[QStringLiteral("available")].toBool() &&
               row[QStringLiteral("name")].toString().startsWith(QStringLiteral("[Missing] "));
    })) << QJsonDocument(program.importRows()).toJson().toStdString();
    QThread::msleep(300);
    shot(program, "missing_marked");

    // Play with Space: the frame label advances; Space pauses; Left and Right step one frame;
    // the in and out points are set; a drag on the time bar scrubs.
    program.ask(QStringLiteral("phase playback"));
    ASSERT_TRUE(clickRow(program, 2));
    ASSERT_TRUE(program.waitFor([&] { return program.title().contains(QStringLiteral("A001_C003_1920.qvxc")); }));
    auto frame = [&] {
        const std::vector<int> numbers = frameLabelNumbers(program.text(QStringLiteral("timeRangeInfoLabel")));
        return numbers.empty() ? std::vector<int>{-1, -1, -1, -1} : numbers;
    };
    auto playButton = [&] { return program.ask(QStringLiteral("widget pushButton_playpause"))[QStringLiteral("accessibleName")].toString(); };
    ASSERT_EQ(frame()[2], 0);
    ASSERT_TRUE(key(QStringLiteral("space")));
    // A second of play, so the preview's frame-rate meter (once a second) has something to say.
    EXPECT_TRUE(program.waitFor([&] { return frame()[2] >= 24; }, 10000))
        << program.text(QStringLiteral("timeRangeInfoLabel")).toStdString();
    EXPECT_EQ(playButton(), QStringLiteral("Pause"));
    shot(program, "playing");
    ASSERT_TRUE(key(QStringLiteral("space")));
    EXPECT_TRUE(program.waitFor([&] { return playButton() == QStringLiteral("Play"); }));
    int paused = -1;
    EXPECT_TRUE(program.waitFor([&] {
        const int seen = frame()[2];
        QThread::msleep(250);
        paused = frame()[2];
        return seen == paused;
    })) << "the frame kept moving after the pause";
    ASSERT_GE(paused, 0);
    ASSERT_LT(paused, 60);
    ASSERT_TRUE(key(QStringLiteral("Right")));
    EXPECT_TRUE(program.waitFor([&] { return frame()[2] == paused + 1; }, 5000)) << frame()[2] << " after " << paused;
    ASSERT_TRUE(key(QStringLiteral("Left")));
    EXPECT_TRUE(program.waitFor([&] { return frame()[2] == paused; }, 5000)) << frame()[2] << " after " << paused;

    const int in = frame()[2];
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_is1")))));
    EXPECT_TRUE(program.waitFor([&] { return frame()[0] == in; }, 5000)) << frame()[0];
    const QJsonObject bar = program.widget(QStringLiteral("timeRangeBar"));
    const int barLeft = bar[QStringLiteral("x")].toInt();
    const int barWidth = bar[QStringLiteral("w")].toInt();
    const int barMiddle = bar[QStringLiteral("y")].toInt() + bar[QStringLiteral("h")].toInt() / 2;
    // Press in the groove beyond the in point and drag further right: the playhead follows.
    const int from = barLeft + barWidth * 17 / 20;
    const int to = barLeft + barWidth * 19 / 20;
    const int beforeScrub = frame()[2];
    ASSERT_TRUE(moveTo({from, barMiddle}));
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int x = from + (to - from) / 4; x <= to; x += (to - from) / 4) ASSERT_TRUE(moveTo({x, barMiddle}));
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(program.waitFor([&] { return frame()[2] > beforeScrub && frame()[2] >= in; }, 5000)) << frame()[2];
    const int out = frame()[2];
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_is2")))));
    EXPECT_TRUE(program.waitFor([&] { return frame()[0] == in && frame()[1] == out; }, 5000))
        << program.text(QStringLiteral("timeRangeInfoLabel")).toStdString();
    QThread::msleep(300);
    shot(program, "in_out_scrubbed");
    // What the preview presented while playing, from its frame-rate meter's log lines.
    const QString log = QString::fromStdString(readFileBytes((home_ / "quorvex.log").string()));
    const QRegularExpressionMatchIterator rates =
        QRegularExpression(QStringLiteral("PREVIEW_ACTUAL_FPS: ([0-9.]+)")).globalMatch(log);
    QStringList presented;
    for (QRegularExpressionMatchIterator it = rates; it.hasNext();) presented << it.next().captured(1);
    std::printf("preview presented fps while playing the 1920x1080 clip (%s): %s\n", GetParam(),
                presented.join(QStringLiteral(", ")).toStdString().c_str());

    // Exposure and white balance change the picture.
    program.ask(QStringLiteral("phase adjust"));
    const PictureShot before = pictureShot(program, "before_adjustment");
    ASSERT_TRUE(typeInto(program, QStringLiteral("lineEdit_Exposure"), QStringLiteral("1.50")));
    ASSERT_TRUE(typeInto(program, QStringLiteral("lineEdit_WB"), QStringLiteral("4000")));
    EXPECT_TRUE(program.waitFor([&] {
        return program.text(QStringLiteral("lineEdit_Exposure")) == QStringLiteral("1.50") &&
               program.text(QStringLiteral("lineEdit_WB")) == QStringLiteral("4000");
    })) << program.text(QStringLiteral("lineEdit_Exposure")).toStdString();
    const PictureShot after = pictureShot(program, "exposure_and_white_balance");
    {
        const std::vector<double> means = pictureBrightness({&before, &after});
        EXPECT_GT(means[1], means[0] + 5.0) << "before " << means[0] << " after " << means[1];
    }

    // Saved as a preset, reset, loaded again: the picture changes and comes back.
    program.ask(QStringLiteral("phase presets"));
    auto fieldsShow = [&](const char* exposure, const char* kelvin) {
        return program.waitFor([&] {
            return program.text(QStringLiteral("lineEdit_Exposure")) == QLatin1String(exposure) &&
                   program.text(QStringLiteral("lineEdit_WB")) == QLatin1String(kelvin);
        });
    };
    auto modalIs = [&](const char* name) {
        return name == nullptr ? modalBecomes(program, QString()) : modalTakesKeys(program, QLatin1String(name));
    };
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("tooltip=Save current settings as preset")))));
    ASSERT_TRUE(modalIs("DialogSavePreset"));
    shot(program, "save_preset");
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("saveButton")))));
    ASSERT_TRUE(modalIs(nullptr));
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("tooltip=Reset current settings")))));
    EXPECT_TRUE(fieldsShow("0.00", "6500")) << program.text(QStringLiteral("lineEdit_Exposure")).toStdString();
    const PictureShot reset = pictureShot(program, "settings_reset");
    {
        const std::vector<double> means = pictureBrightness({&before, &reset});
        EXPECT_NEAR(means[1], means[0], 2.0) << "reset against before";
    }
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("tooltip=Open saved presets")))));
    ASSERT_TRUE(drawerSlidIn(program));
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("presetLoadButton")))));
    EXPECT_TRUE(fieldsShow("1.50", "4000")) << program.text(QStringLiteral("lineEdit_Exposure")).toStdString();
    // The drawer slides out after a LOAD.
    EXPECT_TRUE(program.waitFor([&] { return !program.widget(QStringLiteral("DialogPresetPanel"))[QStringLiteral("visible")].toBool(); }));
    const PictureShot loaded = pictureShot(program, "preset_loaded");
    {
        const std::vector<double> means = pictureBrightness({&after, &loaded});
        EXPECT_NEAR(means[1], means[0], 2.0) << "loaded against after";
    }
    EXPECT_EQ(loaded.picture, before.picture) << "the picture moved";

    // A short range of the clip on screen goes to the export queue twice, as H.264 and as a DNG
    // sequence, and the queue exports both.
    program.ask(QStringLiteral("phase export"));
    const fs::path exportRoot = dir_ / "exports";
    fs::create_directories(exportRoot);
    // Four frames ending where the playhead stands, marked with the step and in/out buttons.
    const int shortOut = frame()[2];
    ASSERT_GE(shortOut, 3);
    auto stepTo = [&](const char* button, int target) {
        ASSERT_TRUE(clickAt(centreOf(program.widget(QLatin1String(button)))));
        ASSERT_TRUE(program.waitFor([&] { return frame()[2] == target; }, 5000)) << frame()[2] << " not " << target;
    };
    for (int step = 1; step <= 3; ++step) stepTo("pushButton_back1", shortOut - step);
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_is1")))));
    ASSERT_TRUE(program.waitFor([&] { return frame()[0] == shortOut - 3; }, 5000)) << frame()[0];
    for (int step = 2; step >= 0; --step) stepTo("pushButton_forward1", shortOut - step);
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_is2")))));
    ASSERT_TRUE(program.waitFor([&] { return frame()[0] == shortOut - 3 && frame()[1] == shortOut; }, 5000))
        << program.text(QStringLiteral("timeRangeInfoLabel")).toStdString();
    constexpr int kExportedFrames = 4;
    auto queueAs = [&](const QString& format, const char* step) {
        if (!program.widget(QStringLiteral("pushButton_render_selected_import"))[QStringLiteral("enabled")].toBool())
            ASSERT_TRUE(openRenderSettingsFor(program, 2));
        else
            ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_render_selected_import")))));
        ASSERT_TRUE(modalIs("DialogRenderSettings"));
        if (program.text(QStringLiteral("formatCombo")) != format) {
            // The list opens; typing the first letter picks the format, Return takes it.
            ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("formatCombo")))));
            ASSERT_TRUE(program.waitFor([&] { return !program.ask(QStringLiteral("modal"))[QStringLiteral("popup")].toString().isEmpty(); }, 5000))
                << "the format list did not open";
            ASSERT_TRUE(key(format.left(1).toLower()));
            ASSERT_TRUE(key(QStringLiteral("Return")));
            ASSERT_TRUE(program.waitFor([&] { return program.text(QStringLiteral("formatCombo")) == format; }, 5000))
                << program.text(QStringLiteral("formatCombo")).toStdString();
        }
        if (program.text(QStringLiteral("outputRootEdit")) != qpath(exportRoot)) {
            ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("outputRootEdit")))));
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
            ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), qpath(exportRoot)}));
            ASSERT_TRUE(program.waitFor([&] { return program.text(QStringLiteral("outputRootEdit")) == qpath(exportRoot); }, 10000))
                << program.text(QStringLiteral("outputRootEdit")).toStdString();
        }
        shot(program, step);
        ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("addToQueueButton")))));
        ASSERT_TRUE(modalIs(nullptr));
    };
    queueAs(QStringLiteral("H.264"), "queue_as_h264");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(program.waitFor([&] { return program.ask(QStringLiteral("list listWidget_queue"))[QStringLiteral("rows")].toArray().size() == 1; }));
    queueAs(QStringLiteral("RAW"), "queue_as_dng");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(program.waitFor([&] { return program.ask(QStringLiteral("list listWidget_queue"))[QStringLiteral("rows")].toArray().size() == 2; }));

    // The queue tab, then Export All: the export dialog runs both jobs to the end.
    // The tabs' headers are the top strip of the list panel.
    const QJsonObject tabs = program.widget(QStringLiteral("tabWidget"));
    ASSERT_TRUE(clickAt({tabs[QStringLiteral("x")].toInt() + tabs[QStringLiteral("w")].toInt() * 3 / 4,
                         tabs[QStringLiteral("y")].toInt() + 10}));
    ASSERT_TRUE(program.waitFor([&] { return program.widget(QStringLiteral("pushButton_queue_export_all"))[QStringLiteral("visible")].toBool(); }));
    QThread::msleep(500);
    shot(program, "export_queue");
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_queue_export_all")))));
    ASSERT_TRUE(modalIs("DialogExport"));
    auto exportState = [&] { return program.ask(QStringLiteral("modal"))[QStringLiteral("exportState")].toString(); };
    ASSERT_TRUE(program.waitFor([&] { return exportState() == QStringLiteral("ready"); })) << exportState().toStdString();
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_startpause")))));
    EXPECT_TRUE(program.waitFor([&] { return exportState() == QStringLiteral("finished"); }, 120000))
        << exportState().toStdString() << " " << QJsonDocument(program.ask(QStringLiteral("modal"))).toJson().toStdString();
    QThread::msleep(300);
    shot(program, "export_finished");
    ASSERT_TRUE(clickAt(centreOf(program.widget(QStringLiteral("pushButton_startpause")))));
    ASSERT_TRUE(modalIs(nullptr));

    // What was written reads back: the video with ffprobe, the DNG frames with LibRaw.
    std::vector<fs::path> videos, dngs;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(exportRoot)) {
        if (entry.path().extension() == ".mp4") videos.push_back(entry.path());
        if (entry.path().extension() == ".DNG" || entry.path().extension() == ".dng") dngs.push_back(entry.path());
    }
    ASSERT_EQ(videos.size(), 1u);
    const QString probe = probeVideo(qpath(videos.front()));
    EXPECT_TRUE(probe.contains(QStringLiteral("codec_name=h264"))) << probe.toStdString();
    EXPECT_TRUE(probe.contains(QStringLiteral("width=1920"))) << probe.toStdString();
    EXPECT_TRUE(probe.contains(QStringLiteral("nb_read_frames=%1").arg(kExportedFrames))) << probe.toStdString();
    ASSERT_EQ(dngs.size(), static_cast<size_t>(kExportedFrames));
    EXPECT_TRUE(fs::is_directory(dngs.front().parent_path()));
    const DngReadBack dng = ReadDngWithLibRaw(dngs.front().string());
    ASSERT_TRUE(dng.ok) << dng.error;
    EXPECT_EQ(dng.width, 1920u);
    EXPECT_EQ(dng.height, 1080u);
    // Back to the clips: the clip on screen is the one the user works on when quitting.
    ASSERT_TRUE(clickAt({tabs[QStringLiteral("x")].toInt() + tabs[QStringLiteral("w")].toInt() / 4,
                         tabs[QStringLiteral("y")].toInt() + 10}));
    EXPECT_TRUE(program.waitFor([&] {
        return program.widget(QStringLiteral("pushButton_clip_select"))[QStringLiteral("visible")].toBool() &&
               frame()[1] == shortOut;
    })) << program.text(QStringLiteral("timeRangeInfoLabel")).toStdString();

    // The event loop never stalled while the user worked.
    const QJsonArray stalls = program.ask(QStringLiteral("stalls"))[QStringLiteral("stalls")].toArray();
    std::string report;
    qint64 worst = 0;
    for (const QJsonValue& value : stalls) {
        const QJsonObject stall = value.toObject();
        const qint64 ms = stall[QStringLiteral("ms")].toInteger();
        const QString phase = stall[QStringLiteral("phase")].toString();
        const QStringList ran = stall[QStringLiteral("ran")].toVariant().toStringList();
        report += QStringLiteral("  %1 ms (%2 ms waiting for a CPU left out) [%3] %4\n")
                      .arg(ms)
                      .arg(stall[QStringLiteral("waited")].toInteger())
                      .arg(phase, ran.join(QStringLiteral("; ")))
                      .toStdString();
        worst = std::max(worst, ms);  // every phase, the window's first appearance included
    }
    std::printf("event-loop stalls (%s), ten longest:\n%s", GetParam(), report.c_str());
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's checks make every handler several times slower: there the limit would
    // measure the instrumentation, so the report is printed and not judged.
    (void)worst;
#else
    EXPECT_LT(worst, kStallLimitMs) << report;
#endif

    const std::vector<int> lastLabel = frameLabelNumbers(program.text(QStringLiteral("timeRangeInfoLabel")));
    EXPECT_EQ(program.quit(), 0);

    // Started again without files: the import list, the current clip at its frame and range, and
    // the preset come back. The clip whose file is gone keeps its row, marked missing, until its
    // file returns or the user removes it.
    RunningProgram again(home_.path(), runtime_.path, appearance());
    ASSERT_TRUE(again.start({})) << again.output().toStdString();
    EXPECT_TRUE(again.waitFor([&] {
        return again.importRows().size() == 3 && again.title().contains(QStringLiteral("A001_C003_1920.qvxc"));
    })) << QJsonDocument(again.importRows()).toJson().toStdString();
    const QJsonArray restored = again.importRows();
    ASSERT_EQ(restored.size(), 3);
    EXPECT_EQ(restored.at(0).toObject()[QStringLiteral("name")].toString(), QStringLiteral("A001_C001_4608.qvxc"));
    EXPECT_EQ(restored.at(1).toObject()[QStringLiteral("name")].toString(), QStringLiteral("[Missing] A001_C002_GONE.qvxc"));
    EXPECT_EQ(restored.at(2).toObject()[QStringLiteral("name")].toString(), QStringLiteral("A001_C003_1920.qvxc"));
    EXPECT_TRUE(again.waitFor([&] { return frameLabelNumbers(again.text(QStringLiteral("timeRangeInfoLabel"))) == lastLabel; }))
        << again.text(QStringLiteral("timeRangeInfoLabel")).toStdString();
    EXPECT_EQ(again.text(QStringLiteral("lineEdit_Exposure")), QStringLiteral("1.50"));
    QThread::msleep(500);
    shot(again, "restored");
    ASSERT_TRUE(clickAt(centreOf(again.widget(QStringLiteral("tooltip=Open saved presets")))));
    EXPECT_TRUE(again.waitFor([&] { return again.widget(QStringLiteral("presetLoadButton"))[QStringLiteral("visible")].toBool(); }));
    QThread::msleep(500);
    shot(again, "presets_restored");
    ASSERT_TRUE(clickAt(centreOf(again.widget(QStringLiteral("presetPanelClose")))));
    EXPECT_TRUE(again.waitFor([&] { return !again.widget(QStringLiteral("DialogPresetPanel"))[QStringLiteral("visible")].toBool(); }));
    // The render settings the jobs were queued with come back: the last format and the folder.
    ASSERT_TRUE(openRenderSettingsFor(again, 2));
    EXPECT_TRUE(again.waitFor([&] { return again.ask(QStringLiteral("modal"))[QStringLiteral("name")].toString() == QStringLiteral("DialogRenderSettings"); }));
    EXPECT_EQ(again.text(QStringLiteral("formatCombo")), QStringLiteral("RAW"));
    EXPECT_EQ(again.text(QStringLiteral("outputRootEdit")), qpath(exportRoot));
    shot(again, "queue_settings_restored");
    ASSERT_TRUE(clickAt(centreOf(again.widget(QStringLiteral("cancelButton")))));
    EXPECT_TRUE(again.waitFor([&] { return !again.ask(QStringLiteral("modal"))[QStringLiteral("open")].toBool(); }));
    EXPECT_EQ(again.quit(), 0);
}

// The screen as the X server shows it, read by this process: a picture that is on screen for a
// tenth of a second is gone before the program's own screenshot of the window is written.
class ScreenReader {
public:
    ScreenReader() : app_(argc_, argv_) {}
    QImage grab(const QRect& area) const {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen == nullptr ? QImage()
                                 : screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                       .toImage()
                                       .convertToFormat(QImage::Format_RGB32);
    }

private:
    int argc_ = 1;
    char name_[16] = "workflow_tour";
    char* argv_[2] = {name_, nullptr};
    QGuiApplication app_;
};

// The share of a picture's pixels (every other one in each direction, none in `left`) that are
// black.
double blackShare(const QImage& picture, const QRect& left = QRect()) {
    if (picture.isNull()) return 1.0;
    int black = 0, all = 0;
    for (int y = 0; y < picture.height(); y += 2) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); x += 2) {
            if (left.contains(x, y)) continue;
            ++all;
            if (qRed(row[x]) < 10 && qGreen(row[x]) < 10 && qBlue(row[x]) < 10) ++black;
        }
    }
    return all > 0 ? static_cast<double>(black) / all : 1.0;
}

// Whether a picture is all the preview's dark grey, drawn before it has a picture.
bool noPictureYet(const QImage& picture) {
    for (int y = 0; y < picture.height(); y += 4) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); x += 4) {
            if (std::abs(qGray(row[x]) - 26) > 4) return false;
        }
    }
    return true;
}

// The share of pixels (every other one in each direction) that differ between two pictures.
double changedShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 1.0;
    int changed = 0, all = 0;
    for (int y = 0; y < a.height(); y += 2) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); x += 2, ++all) {
            if (std::abs(qGray(ra[x]) - qGray(rb[x])) > 8) ++changed;
        }
    }
    return all > 0 ? static_cast<double>(changed) / all : 1.0;
}

// Zoomed in on the camera original to one source pixel per screen pixel and out again to fit with
// the mouse wheel: each picture on screen on the way out is whole, the last whole one staying
// until the next is ready (never a picture drawn at the size of another view, with black where
// its development did not reach), and the window is not held while the pictures are developed.
TEST_P(WorkflowTour, ZoomingOutOfTheCameraOriginalShowsOnlyWholePictures) {
    RunningProgram program(home_.path(), runtime_.path, appearance());
    ASSERT_TRUE(program.start({qpath(big_)})) << program.output().toStdString();
    ASSERT_TRUE(program.waitFor([&] {
        return program.title().contains(QStringLiteral("A001_C001_4608.qvxc")) &&
               program.text(QStringLiteral("timeRangeInfoLabel")).contains(QStringLiteral("Total %1").arg(kBigFrames));
    })) << program.title().toStdString();
    const ScreenReader screen;
    // Waits until the preview shows the latest development at the view scale asked for, with no
    // other window over the picture, and returns what the screen shows of the picture.
    QRect picture;
    auto settle = [&](double scale) {
        QJsonObject state;
        const bool shown = program.waitFor(
            [&] {
                state = program.ask(QStringLiteral("preview"));
                return state[QStringLiteral("current")].toBool() && state[QStringLiteral("covers")].toArray().isEmpty() &&
                       std::abs(state[QStringLiteral("scale")].toDouble() - scale) < 0.01;
            },
            60000);
        const QJsonObject area = state[QStringLiteral("picture")].toObject();
        picture = QRect(area[QStringLiteral("x")].toInt(), area[QStringLiteral("y")].toInt(), area[QStringLiteral("w")].toInt(),
                        area[QStringLiteral("h")].toInt());
        return shown ? screen.grab(picture) : QImage();
    };
    const QImage fit = settle(1.0);
    ASSERT_FALSE(fit.isNull()) << "the picture never settled";
    ASSERT_FALSE(noPictureYet(fit)) << "the settled preview shows no picture";

    // The pointer comes into the picture from outside, as a user's does; seven notches of x1.25
    // over its middle give 4.77x, one source pixel per screen pixel in the window's first size.
    ASSERT_TRUE(moveTo({0, 0}) && moveTo(picture.center()));
    program.ask(QStringLiteral("phase zoom-in-4608x3072"));
    auto wheel = [](int button, int delayMs) {
        auto clicks = std::make_unique<QProcess>();
        clicks->start(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("7"),
                                                   QStringLiteral("--delay"), QString::number(delayMs), QString::number(button)});
        return clicks;
    };
    auto in = wheel(4, 60);
    ASSERT_TRUE(in->waitForFinished(10000));
    const QImage zoomed = settle(std::pow(1.25, 7));
    ASSERT_FALSE(zoomed.isNull()) << "the zoomed picture never settled";
    EXPECT_GT(changedShare(zoomed, fit), 0.05) << "the zoomed picture looks like the fitted one";
    // The navigator over the zoomed picture shows the whole frame, darkened around the part on
    // screen; the pictures are measured where it is not (the pointer stays, and so does it).
    const QJsonObject box = program.ask(QStringLiteral("preview"))[QStringLiteral("navigator")].toObject();
    const QRect navigator = QRect(box[QStringLiteral("x")].toInt(), box[QStringLiteral("y")].toInt(),
                                  box[QStringLiteral("w")].toInt(), box[QStringLiteral("h")].toInt())
                                .translated(-picture.topLeft());
    ASSERT_FALSE(navigator.isEmpty()) << "no navigator over the zoomed picture";
    EXPECT_LT(blackShare(zoomed.copy(navigator)), 0.5) << "the navigator is black where the whole frame should be";
    const double fitBlack = blackShare(fit, navigator);

    // Out again with a quick turn of the wheel: the window develops the view of the first notches
    // while the others come.
    program.ask(QStringLiteral("phase zoom-out-4608x3072"));
    auto out = wheel(5, 8);
    double worst = 0.0;
    QImage worstPicture;
    QElapsedTimer since;
    since.start();
    qint64 lastNotch = -1;
    bool shot = false;
    while (since.elapsed() < 30000) {
        const QImage now = screen.grab(picture);
        const double black = blackShare(now, navigator);
        if (black > worst) {
            worst = black;
            worstPicture = now;
        }
        if (lastNotch < 0 && out->waitForFinished(0)) lastNotch = since.elapsed();
        if (!shot && lastNotch >= 0 && since.elapsed() >= lastNotch + 150) {
            // The window a moment after the last notch, as the user sees it.
            const QString name = QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/zoom_out_4k_%1.png").arg(appearance());
            EXPECT_TRUE(program.saveShot(name)) << name.toStdString();
            shot = true;
        }
        if (shot && changedShare(now, fit) < 0.005) break;
        QThread::msleep(20);
    }
    EXPECT_LT(changedShare(screen.grab(picture), fit), 0.005) << "the fitted picture did not come back";
    EXPECT_LT(worst, fitBlack + 0.03) << "a picture was shown partly drawn: " << worst * 100.0 << " % black against "
                                      << fitBlack * 100.0 << " % at fit";
    if (worst >= fitBlack + 0.03) {
        worstPicture.save(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR "/zoom_out_4k_%1_partly_drawn.png").arg(appearance()));
    }

    // The window was not held while the pictures on the way out were developed.
    qint64 held = 0;
    std::string report;
    for (const QJsonValue& value : program.ask(QStringLiteral("stalls"))[QStringLiteral("stalls")].toArray()) {
        const QJsonObject stall = value.toObject();
        if (stall[QStringLiteral("phase")].toString() != QStringLiteral("zoom-out-4608x3072")) continue;
        held = std::max(held, stall[QStringLiteral("ms")].toInteger());
        report += QStringLiteral("  %1 ms (%2 ms waiting for a CPU left out) %3\n")
                      .arg(stall[QStringLiteral("ms")].toInteger())
                      .arg(stall[QStringLiteral("waited")].toInteger())
                      .arg(stall[QStringLiteral("ran")].toVariant().toStringList().join(QStringLiteral("; ")))
                      .toStdString();
    }
    std::printf("event-loop stalls zooming out (%s):\n%s", GetParam(), report.c_str());
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(held, kStallLimitMs) << report;
#endif
    EXPECT_EQ(program.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Appearance, WorkflowTour, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
