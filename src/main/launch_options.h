// The program's command line, "[options] [files...]", turned into one record: the GUI start-up
// options, the run-mode flags, the option records of the two headless modes and the block of
// the RAW-correction test.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

#include "app/headless/headless_export_options.h"
#include "app/headless/headless_render_options.h"

namespace quorvex::app {

struct LaunchOptions {
    int32_t vsync = 0;
    QString pboMode = QStringLiteral("persistent");
    double targetFps = -1.0;  // applied only when at least 0
    QStringList filesToOpen;  // absolute paths of existing clips and folders
    // Absolute paths of the clips (by suffix) named that do not exist. The window is handed them
    // after filesToOpen, so that its import tells the user of each as it tells of a missing file.
    QStringList missingClipsToOpen;
    // The clips and folders named (as filesToOpen and missingClipsToOpen take them) whose names
    // are not UTF-8, as fileNameText shows them: the window, which opens files by text names,
    // cannot open them. The entry point says so, and hands them to the window after the others,
    // whose import tells of each as one it could not open.
    QStringList namesTheWindowCannotOpen;
    bool showHelp = false;
    bool showFps = false;
    bool autoPlay = false;
    int32_t startupFrame = -1;
    int32_t startupServo = -1;
    int32_t startupIso = -1;
    bool falseColor = false;
    QString ispFrag = QStringLiteral("3x3");
    bool continuousRender = true;
    bool positionalFileArgs = false;
    HeadlessExportOptions exportOptions;
    HeadlessRenderOptions renderOptions;
    bool rawCorrectTest = false;
    std::string rawCalibPath;  // bytes: a name need not be UTF-8
    std::string rawInputPath;
    std::string rawOutputPath;
    int32_t rawWidth = 0;
    int32_t rawHeight = 0;
    bool rawAutoIso = false;
    int32_t rawManualIso = 400;
    bool rawBenchmark = false;
    int32_t rawBenchmarkIterations = 1;
    bool rawDirectBenchmark = false;  // recorded only
    bool rawServoEnabled = false;
    int32_t rawServoMode = 1;
    // The words that are not options, as typed, in command-line order. In the run modes each
    // is an input: of the export (exportOptions.inputs holds them with the "--input" values, in
    // command-line order) or of the render; the RAW-correction test takes none.
    QStringList positionalWords;
    // The first thing on the command line a run mode (headless export or render, RAW-correction
    // test) refuses: an unsupported value, a number that is not whole or outside its option's
    // range, a value its format cannot take, an unknown option, an option without its value (or
    // followed by an option instead), a word the mode has no use for. The GUI mode goes on
    // accepting what the system hands it. Empty when there is nothing to refuse.
    QString runModeError;
    // An unsupported enumerated value ("Unsupported --<option> value: <value> (<accepted>)"),
    // which also set showHelp and stopped the walk. Empty when the usage was asked for.
    QString unsupportedValue;
    // What every mode refuses (a RAW level that is not a number); the walk stopped there.
    QString commandLineError;
    // "--profile" was given, also with an empty value (which the export refuses).
    bool profileGiven = false;
};

// Reads QUORVEX_VSYNC, QUORVEX_SHOW_FPS, QUORVEX_FALSE_COLOR and QUORVEX_CONTINUOUS_RENDER,
// then the arguments (which win). Logs nothing: what it refuses is noted in the record for the
// entry point, which starts logging only when the process goes on. An unsupported enumerated
// value sets showHelp and unsupportedValue; a "--raw-black"/"--raw-white" value that is not a
// number sets commandLineError. What a run mode must refuse is noted in runModeError; the record
// keeps the lenient values.
// "--" ends the options: every word after it is a file (an input of a run mode, a clip for the
// window), whatever it looks like.
LaunchOptions parseLaunchOptions(int argc, char** argv);

// How many leading words of the command line Qt may read as its own options: those before the
// first "--" (argc when there is none).
int qtArgumentCount(int argc, char** argv);

// The usage text; its one "%s" receives the program name.
extern const char* const kUsageText;

// The program name for the usage line: argv[0] when present and not empty, else "quorvex_vado".
const char* usageProgramName(int argc, char** argv);

}  // namespace quorvex::app
