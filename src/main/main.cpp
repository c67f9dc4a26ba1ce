// Program entry: application identity, launch options, logging, the path and launch lines, then
// exactly one run mode: usage text, RAW-correction test, headless export, headless render or GUI.
#include <QApplication>
#include <QColorSpace>
#include <QFontDatabase>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPalette>
#include <QStandardPaths>
#include <QStringList>
#include <QSurfaceFormat>
#include <QTimer>

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "app/export/control_character_escape.h"
#include "app/export/file_name_text.h"
#include "app/headless/headless_export_runner.h"
#include "app/headless/headless_render_runner.h"
#include "app/headless/inherited_descriptors.h"
#include "app/headless/output_file.h"
#include "app/platform/gl_driver_preload.h"
#include "app/platform/qt_platform_gl.h"
#include "app/ui/theme/application_theme.h"
#include "app/ui/main_window.h"
#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/themed_empty_window.h"
#include "app/dng/quorvex_dng_writer.h"
#include "core/encoder/ffmpeg_encoder.h"
#include "core/interfaces/platform_gl.h"
#include "core/utils/app_identity.h"
#include "core/utils/logger.h"
#include "core/utils/system_info.h"
#include "main/crash_reporting_setup.h"
#include "main/file_open_filters.h"
#include "main/gui_test_hook.h"
#include "main/headless_platform.h"
#include "main/interrupt_signals.h"
#include "main/launch_options.h"
#include "main/raw_correct_test.h"
#include "main/single_instance.h"
#include "main/single_instance_lock.h"
#include "main/window_display.h"
#include "video_codec/adapters/dng_player_source_registration.h"
#include "video_codec/adapters/legacy_qvxc_decoder_registration.h"

namespace {

using namespace quorvex::app;

QString appDataFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

std::string logFilePath() {
    const QString fromEnv = qEnvironmentVariable("QUORVEX_LOG_FILE");
    if (!fromEnv.trimmed().isEmpty()) return fromEnv.toStdString();
    return (appDataFolder() + QStringLiteral("/logs/quorvex.log")).toStdString();
}

// A failure as one text: the clip it is about first, when it is about one.
QString failureText(const QString& clip, const QString& error) {
    return clip.isEmpty() ? error : clip + QStringLiteral(": ") + error;
}

// One line on standard error, which nobody may read any more (a pipeline's reader ended by the
// same Ctrl-C): the write then fails instead of ending the process, whose outputs and exit code
// still count.
void printErrorLine(const QByteArray& line) {
    sigset_t brokenPipe, previous;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous);
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
    // The write's own SIGPIPE waits, blocked: taken here, so it never reaches the process.
    if (!sigismember(&previous, SIGPIPE)) {
        const timespec now{};
        while (sigtimedwait(&brokenPipe, nullptr, &now) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// A failed headless run names what failed on standard error, one line per failed job (clip
// empty: an error of the whole run); the details are in the log file. A clip's path may hold a
// line break or a terminal's escape: written out, so the line stays one and says what it is.
void printFailureLine(const QString& clip, const QString& error) {
    printErrorLine("quorvex: " + escapeControlCharacters(failureText(clip, error)).toLocal8Bit() + " (log: " +
                   QByteArray::fromStdString(g_active_log_file_path) + ")\n");
}

// Something a run changed from what was asked, without failing ("quorvex: note: ..."), or that
// a signal let finish; written out as a failure line is.
void printNoticeLine(const QString& notice) {
    printErrorLine("quorvex: " + escapeControlCharacters(notice).toLocal8Bit() + "\n");
}

// A run that cannot stop midway (a render, the RAW-correction test) does not start after a signal:
// the reason is logged and printed, and the caller exits with 2. True when a signal came. One
// that comes while such a run works lets it finish its outputs, however slowly their readers
// read (a second one ends the process), unless an output waits for a FIFO that nobody has opened:
// the run then stops waiting for it.
bool interruptedBeforeTheRun() {
    const QString interruption = takeInterruption();
    if (interruption.isEmpty()) return false;
    LogBuilder(Logger::Warning) << "[Launch] " << interruption.toStdString() << " before the run started";
    printFailureLine(QString(), interruption);
    return true;
}

// A run that stopped waiting for an output nobody reads, at a signal: told as any interrupted run
// is, with what it waited for in the log.
void reportStoppedWaiting(const QString& error) {
    QString interruption = takeInterruption();
    if (interruption.isEmpty()) interruption = error;
    LogBuilder(Logger::Warning) << "[Launch] " << interruption.toStdString() << ": " << fileNameBytes(error);
    printFailureLine(QString(), interruption);
}

// What ends a wait for a FIFO's reader (a signal), and the note that tells of the wait, so that a
// silent terminal says why.
OutputStop outputStop() {
    OutputStop stop;
    stop.descriptor = interruptionDescriptor();
    stop.waitingForReader = [](const QString& path) {
        printNoticeLine(QStringLiteral("note: waiting for a reader of %1 (Ctrl-C or SIGTERM ends the run)").arg(path));
    };
    return stop;
}

// A run that finished although a signal came while it worked: its outputs are whole, the exit code
// stays, and one line says so.
void reportFinishedAfterSignal(const QString& run, const QStringList& outputs) {
    const QString interruption = takeInterruption();
    if (interruption.isEmpty()) return;
    QString text = QStringLiteral("%1 after the %2 had begun; ").arg(interruption, run);
    if (outputs.isEmpty()) {
        text += QStringLiteral("it ran to its end");
    } else if (outputs.size() == 1) {
        text += QStringLiteral("its output is complete as ") + outputs.front();
    } else {
        text += QStringLiteral("its outputs are complete as ") + outputs.join(QStringLiteral(" and "));
    }
    LogBuilder(Logger::Warning) << "[Launch] " << text.toStdString();
    printNoticeLine(text);
}

void registerQtPlatformGL() {
    quorvex::core::RegisterPlatformGL(std::make_shared<QtPlatformGL>());
}

int runHeadlessExport(int argc, char** argv, LaunchOptions& options) {
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    InitializeCrashHandler(true);
    quorvex::core::logSystemInfoAtStartup();
    registerQtPlatformGL();
    int code = 2;
    {
        HeadlessExportRunner runner(options.exportOptions);
        // Ctrl-C and SIGTERM cancel the run as the Cancel button does (also one that came while
        // the program started).
        InterruptSignals interrupts;
        QObject::connect(&interrupts, &InterruptSignals::interrupted, &runner, &HeadlessExportRunner::interrupt);
        QString error;
        if (runner.prepare(error)) {
            for (const QString& notice : runner.notices()) printNoticeLine(notice);
            QTimer::singleShot(0, &runner, &HeadlessExportRunner::start);
            code = app.exec();
            if (!runner.finishedAtSignal().isEmpty()) printNoticeLine(runner.finishedAtSignal());
            for (const HeadlessJobFailure& failure : runner.jobFailures())
                printFailureLine(failure.clip, failure.error);
        } else {
            LogBuilder(Logger::Error) << fileNameBytes(failureText(runner.refusedInput(), error));
            printFailureLine(runner.refusedInput(), error);
            code = 2;
        }
    }
    ShutdownLogger();
    return code;
}

int runHeadlessRender(int argc, char** argv, const LaunchOptions& options) {
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    InitializeCrashHandler(true);
    QString error;
    if (interruptedBeforeTheRun()) {
        ShutdownLogger();
        return 2;
    }
    OutputStop stop = outputStop();
    const HeadlessRenderOptions& render = options.renderOptions;
    const bool ok = RunHeadlessRender(render, error, &stop);
    if (!ok && stop.stopped) {
        reportStoppedWaiting(error);
    } else if (!ok) {
        const QString input = fileNameText(render.input).trimmed();
        LogBuilder(Logger::Error) << fileNameBytes(failureText(input, error));
        printFailureLine(input, error);
    } else {
        QStringList outputs;  // a benchmark writes none
        if (render.ispBenchmark < 1 && render.servoGpuBenchmark < 1) {
            outputs << fileNameText(render.renderOutputPath);
            if (!render.renderStatsPath.empty()) outputs << fileNameText(render.renderStatsPath);
        }
        reportFinishedAfterSignal(QStringLiteral("render"), outputs);
    }
    ShutdownLogger();
    return ok ? 0 : 2;
}

// Why the window cannot open, as one line on standard error and in the log.
void sayTheWindowCannotOpen(const std::string& cause) {
    const std::string line = "cannot open the window: " + cause + "; for scripts use --headless-export or --headless-render";
    LogBuilder(Logger::Warning) << "[Launch] " << line;
    std::fprintf(stderr, "quorvex: %s\n", line.c_str());
    std::fflush(stderr);
}

// The clips and folders named that the window cannot open (their names are not UTF-8), one note
// each on the launching terminal; the window's import tells of them too.
void tellNamesTheWindowCannotOpen(const LaunchOptions& options) {
    for (const QString& name : options.namesTheWindowCannotOpen) {
        const QString note = QStringLiteral("note: %1: not opened: the name is not valid UTF-8, and the window takes "
                                            "only names that are")
                                 .arg(name);
        LogBuilder(Logger::Warning) << "[Launch] " << fileNameBytes(note);
        printNoticeLine(note);
    }
}

// A signal that came once the running window had taken the files did not withdraw them: the launch
// waited for their listing, and one line says so.
void tellSignalAfterTheHandOver() {
    const QString interruption = takeInterruption();
    if (interruption.isEmpty()) return;
    const QString note =
        interruption + QStringLiteral(" after the running window had taken the files; it has listed them");
    LogBuilder(Logger::Warning) << "[Launch] " << note.toStdString();
    printNoticeLine(note);
}

int runGui(int argc, char** argv, LaunchOptions& options) {
    // Qt ends the process with an abort when its platform finds no display; say so instead.
    if (!windowDisplayReachable(argc, argv)) {
        sayTheWindowCannotOpen("no display");
        ShutdownLogger();
        return 2;
    }
    auto platformStart = std::make_unique<WindowPlatformStart>(chosenQtPlatform(argc, argv));
    QApplication app(argc, argv);
    platformStart.reset();
    InitializeCrashHandler(false);

    // The clips named that are not there go to the window too, and those whose names are not
    // UTF-8 (as text that keeps their bytes): its import tells the user of each.
    QStringList startupFiles = options.filesToOpen + options.missingClipsToOpen + options.namesTheWindowCannotOpen;
    // Once taken, held as long as this process runs its window: a later launch that finds the
    // window closing waits for it to end.
    SingleInstanceLock instanceLock(singleInstanceLockPath());
    QLocalSocket probe;
    QString whyNotTaken;
    switch (handOverToRunningInstance(probe, instanceLock, startupFiles, whyNotTaken)) {
        case HandOverOutcome::HandedOver:
            tellNamesTheWindowCannotOpen(options);
            tellSignalAfterTheHandOver();
            ShutdownLogger();  // the hand-off lines must reach the log before the process ends
            return 0;
        case HandOverOutcome::NotTaken: {
            tellNamesTheWindowCannotOpen(options);
            const QString line = startupFiles.isEmpty() ? whyNotTaken
                                                        : whyNotTaken + QStringLiteral("; not handed over: ") +
                                                              startupFiles.join(QStringLiteral("; "));
            LogBuilder(Logger::Error) << "[Launch] " << line.toStdString();
            printFailureLine(QString(), line);
            ShutdownLogger();
            return 2;
        }
        case HandOverOutcome::BecomePrimary:
            break;
    }
    // X11's GL is set up ahead on a thread of its own (below); another platform may have none at
    // all (offscreen, minimal, vnc), and the window's preview cannot draw without it.
    if (QGuiApplication::platformName() != QLatin1String("xcb") && !qtPlatformMakesOpenGLContexts()) {
        sayTheWindowCannotOpen("no OpenGL on the Qt platform \"" + QGuiApplication::platformName().toStdString() + "\"");
        ShutdownLogger();
        return 2;
    }
    EndQuietStart();  // the primary instance: the console and the start-up lines speak again
    tellNamesTheWindowCannotOpen(options);
    // While the window is built, so the preview's first show does not load the driver.
    GLDriverPreload glDriverPreload(options.ispFrag != QLatin1String("3x3"));
    // Only the instance that shows a window asks which encoders work: a launch that hands its
    // files over exits at once and starts nothing that exit would have to wait for.
    quorvex::core::FFmpegEncoder::StartAsyncSupportProbe();
    QLocalServer server;
    // A window that cannot listen takes no hand-overs: a later launch opens its own window.
    if (!startSingleInstanceServer(server)) instanceLock.release();

    registerQtPlatformGL();
    quorvex::core::logSystemInfoAtStartup();
    LogBuilder(Logger::Info) << "App: encoder support probe running asynchronously.";
    QApplication::setApplicationVersion(QStringLiteral("0.5.2.26101201"));

    int code = 0;
    {
        // Font, appearance, palette and style sheet of the brand theme, before the window is built.
        const bool dark = quorvex::app::ui::applyApplicationTheme(app);
        app.setStyleSheet(quorvex::app::ui::theme::composeThemeStyleSheet(
            dark, app.property("appFontFamily").toString()));
        quorvex::app::ui::MainWindow window;
        window.setPBOMode(options.pboMode);
        window.setShowActualFps(options.showFps);
        window.setStartupIspFrag(options.ispFrag);
        if (options.startupFrame >= 0) window.setStartupFrame(options.startupFrame);
        if (options.startupServo >= 0) window.setStartupRawServoMode(options.startupServo);
        if (options.startupIso >= 0) window.setStartupRawIso(options.startupIso);
        window.setFalseColor(options.falseColor);
        if (options.targetFps >= 0) window.setTargetFps(options.targetFps);
        glDriverPreload.wait();  // done before the window's own GL starts
        prepareWindowSystemGL();
        window.show();
        window.raise();
        window.activateWindow();
        LogBuilder(Logger::Info) << "[UI] Main window shown appearance=" << (dark ? "dark" : "light");

        // Before the start-up files, so a test sees their import from the first event.
        const std::unique_ptr<GuiTestHook> testHook = GuiTestHook::fromEnvironment(&window);

        auto openFilter = std::make_unique<MacOpenEventFilter>(&window);
        app.installEventFilter(openFilter.get());
        LogBuilder(Logger::Info) << "[OSOpen] macOS FileOpen event filter installed";
        if (!startupFiles.isEmpty()) {
            LogBuilder(Logger::Info) << "[OSOpen] Opening startup files in primary instance: "
                                     << startupFiles.join(QStringLiteral("; ")).toStdString();
            window.openFilesFromOS(startupFiles);
        } else {
            LogBuilder(Logger::Info) << "[OSOpen] No startup files to open in primary instance";
        }
        if (options.autoPlay) window.startPlaybackWhenReady();
        connectSingleInstanceServer(server, &window);
        // SIGTERM (a logout, a service manager's stop) and SIGINT close the window as its close
        // button does, without the questions no one is there to answer.
        InterruptSignals interrupts;
        QObject::connect(&interrupts, &InterruptSignals::interrupted, &window,
                         &quorvex::app::ui::MainWindow::closeOnSignal);

        code = app.exec();
        app.removeEventFilter(openFilter.get());
        openFilter.reset();
    }
    ShutdownLogger();
    return code;
}

// The variables the program sets for itself and for Qt, all before the logger starts its
// threads: a change of the environment can move the table a getenv on another thread is reading
// (the logger's first time stamp reads TZ), and nothing else changes it afterwards.
void settleEnvironment(const LaunchOptions& options, bool headless, bool window) {
    qputenv("QUORVEX_CONTINUOUS_RENDER", options.continuousRender ? "1" : "0");
    if (headless) {
        chooseHeadlessQtPlatform();
    } else if (window && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Drawers, popups and floating controls need global window positions: X11, also under a
        // Wayland session, unless the user picked a platform (an empty choice is none).
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a file: only these descriptors are the caller's to name (/dev/fd/N).
    recordInheritedDescriptors();
    // Before anything that takes time: a signal from now on waits for the run mode to take it.
    catchInterruptSignals();
    QCoreApplication::setOrganizationName(QString::fromLatin1(quorvex::core::kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(quorvex::core::kApplicationName));
    LaunchOptions options = parseLaunchOptions(argc, argv);
    // Asking for the usage prints it and nothing else: no log lines, no log file.
    if (options.showHelp && options.unsupportedValue.isEmpty()) {
        std::printf(kUsageText, usageProgramName(argc, argv));
        std::fflush(stdout);
        return 0;
    }
    const bool headless = options.exportOptions.headlessExport || options.renderOptions.headlessRender;
    // A run mode refuses what it cannot do as asked (the GUI takes what the system hands it).
    const bool runMode = headless || options.rawCorrectTest;
    // Standard output carries log lines only in front of the window; every other flow keeps it
    // for its own output (results, the benchmark line, the usage).
    const bool window = !runMode && !options.showHelp && options.commandLineError.isEmpty();
    if (!window) g_enable_console_sink = false;
    // A GUI launch may only hand its files to a running window: it stays quiet until it knows.
    if (window) g_quiet_start = true;

    settleEnvironment(options, headless, window);
    InitializeLogger(logFilePath());
    quorvex::core::registerLegacyQvxcDecoder();
    quorvex::core::registerDngPlayerSource();
    PreInitializeDngXmp();
    ReportStartupMessage("[logger] active file=" + g_active_log_file_path);

    const QString appData = appDataFolder();
    LogBuilder(Logger::Info) << "[Paths] appData=" << appData.toStdString();
    LogBuilder(Logger::Info) << "[Paths] config=" << (appData + QStringLiteral("/file_instances.json")).toStdString();
    LogBuilder(Logger::Info) << "[Paths] logs=" << g_active_log_file_path;
    LogBuilder(Logger::Info) << "[Paths] crashes=" << DetermineCrashDumpPath(headless).toStdString();
    LogBuilder(Logger::Info) << "[Paths] distribution=STANDARD";
    LogBuilder(Logger::Info) << "Launch: argc=" << argc << " positionalFileArgs=" << (options.positionalFileArgs ? 1 : 0)
                             << " filesToOpen=" << options.filesToOpen.size()
                             << " headlessExport=" << (options.exportOptions.headlessExport ? 1 : 0)
                             << " headlessRender=" << (options.renderOptions.headlessRender ? 1 : 0);
    if (options.filesToOpen.isEmpty()) {
        LogBuilder(Logger::Info) << "Launch: startup without initial files";
    } else {
        LogBuilder(Logger::Info) << "Launch: startup files=" << options.filesToOpen.join(QStringLiteral("; ")).toStdString();
    }

    const QString refusal = !options.commandLineError.isEmpty() ? options.commandLineError
                            : runMode                           ? options.runModeError
                                                                : QString();
    if (!refusal.isEmpty()) {
        LogBuilder(Logger::Error) << fileNameBytes(refusal);
        printFailureLine(QString(), refusal);
        ShutdownLogger();
        return 2;
    }
    if (options.showHelp) {  // after an unsupported value: its reason, then the usage
        LogBuilder(Logger::Error) << fileNameBytes(options.unsupportedValue);
        printFailureLine(QString(), options.unsupportedValue);
        std::printf(kUsageText, usageProgramName(argc, argv));
        std::fflush(stdout);
        ShutdownLogger();  // the path and launch lines must reach the log before the process ends
        return 2;  // a refusal, which a script must tell from a window handed its files
    }
    if (options.rawCorrectTest) {
        std::string error;
        if (interruptedBeforeTheRun()) {
            ShutdownLogger();
            return 2;
        }
        OutputStop stop = outputStop();
        const bool ok = runRawCorrectionTest(options, error, &stop);
        if (!ok && stop.stopped) {
            reportStoppedWaiting(fileNameText(error));
        } else if (!ok) {
            LogBuilder(Logger::Error) << error;
            printFailureLine(QString(), fileNameText(error));
        } else {
            reportFinishedAfterSignal(QStringLiteral("RAW correction"), {fileNameText(options.rawOutputPath)});
        }
        ShutdownLogger();
        return ok ? 0 : 2;
    }

    QSurfaceFormat format;
    format.setVersion(4, 1);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setSwapInterval(options.vsync);
    format.setColorSpace(QColorSpace::SRgb);
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    if (options.exportOptions.headlessExport && options.renderOptions.headlessRender) {
        const QString both =
            QStringLiteral("Choose either --headless-export or --headless-render, not both.");
        LogBuilder(Logger::Error) << both.toStdString();
        printFailureLine(QString(), both);
        ShutdownLogger();
        return 2;
    }
    // Qt reads its own options too, but none after "--": the words there are files.
    const int qtArgc = qtArgumentCount(argc, argv);
    if (options.exportOptions.headlessExport) return runHeadlessExport(qtArgc, argv, options);
    if (options.renderOptions.headlessRender) return runHeadlessRender(qtArgc, argv, options);
    return runGui(qtArgc, argv, options);
}
