// The themed empty window in-process (screenshots of light and dark land in the build folder),
// and the real program's GUI mode under the X server.
#include "app/ui/themed_empty_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widgets/custom_title_bar.h"
#include "tests/app/ui/theme_test_support.h"

using quorvex::app::ui::ThemedEmptyWindow;
using quorvex::test::CleanTheme;
using quorvex::test::ScopedEnv;
namespace theme = quorvex::app::ui::theme;

namespace {

QString artifactPath(const QString& name) {
    QDir().mkpath(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR));
    return QDir(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR)).filePath(name);
}

struct AppearanceCase {
    const char* mode;
    bool dark;
    const char* titleBar;  // title-bar background
    const char* content;   // client area: the palette's SURFACE
};

void PrintTo(const AppearanceCase& c, std::ostream* os) { *os << c.mode; }

class ThemedEmptyWindowLook : public ::testing::TestWithParam<AppearanceCase> {};

TEST_P(ThemedEmptyWindowLook, OpensThemedAndIsCaptured) {
    const AppearanceCase& c = GetParam();
    CleanTheme clean;
    ScopedEnv mode("QUORVEX_APPEARANCE", c.mode);
    const QPalette original = QApplication::palette();
    ASSERT_EQ(quorvex::app::ui::applyApplicationTheme(*qApp), c.dark);
    EXPECT_FALSE(qApp->property("appFontFamily").toString().isEmpty());

    ThemedEmptyWindow window;
    window.applyTheme(c.dark);
    window.resize(900, 560);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();

    const QImage shot = window.grab().toImage();
    ASSERT_TRUE(shot.save(artifactPath(QStringLiteral("themed_empty_window_%1.png").arg(c.mode))));
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, 6)).name(), QString(c.titleBar));
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)).name(), QString(c.content));
    EXPECT_EQ(window.titleBar()->title(), QStringLiteral("QUORVEX Ruru"));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));

    qApp->setStyleSheet(QString());
    QApplication::setPalette(original);
}

INSTANTIATE_TEST_SUITE_P(Appearances, ThemedEmptyWindowLook,
                         ::testing::Values(AppearanceCase{"light", false, "#f3f3f3", "#ffffff"},
                                           AppearanceCase{"dark", true, "#252526", "#1e1e1e"}),
                         [](const auto& info) { return std::string(info.param.mode); });

class ProgramGuiMode : public ::testing::TestWithParam<const char*> {};

// `quorvex` without options opens the main window and keeps running its event loop.
TEST_P(ProgramGuiMode, OpensTheMainWindow) {
    const QString mode = QString::fromLatin1(GetParam());
    const QByteArray expected = "[UI] Main window shown appearance=" + mode.toLatin1();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEX_APPEARANCE"), mode);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // One GUI instance per user: each appearance runs as a user of its own so the two never meet.
    env.insert(QStringLiteral("USER"), QStringLiteral("quorvex-ui-test-") + mode);

    QProcess program;
    QByteArray output;
    // The X server now and then drops a connection made while other tests connect; such a start
    // ends before any window and is tried again.
    for (int attempt = 0; attempt < 3 && !output.contains(expected); ++attempt) {
        output.clear();
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(QUORVEX_PROGRAM_PATH), QStringList());
        ASSERT_TRUE(program.waitForStarted(10000));
        QElapsedTimer timer;
        timer.start();
        while (!output.contains(expected) && timer.elapsed() < 30000 &&
               program.state() == QProcess::Running) {
            program.waitForReadyRead(200);
            output += program.readAll();
        }
        output += program.readAll();
        if (!output.contains("could not connect to display")) break;
        program.waitForFinished(10000);
    }
    ASSERT_TRUE(output.contains(expected)) << output.toStdString();
    // Still running: the event loop owns the process until the window closes.
    QTest::qWait(300);
    EXPECT_EQ(program.state(), QProcess::Running) << output.toStdString();

    program.kill();
    program.waitForFinished(10000);
}

INSTANTIATE_TEST_SUITE_P(Appearances, ProgramGuiMode, ::testing::Values("light", "dark"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
