// The launch-option parser: switches, enumerated values, clamps, positional words and mode flags.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/export/file_name_text.h"
#include "main/launch_options.h"
#include "tests/support/temp_dir.h"

namespace {

using quorvex::app::LaunchOptions;
using quorvex::app::parseLaunchOptions;
using quorvex::test::ScopedEnv;
using quorvex::test::TempDir;

LaunchOptions parse(std::vector<std::string> words) {
    words.insert(words.begin(), "quorvex");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return parseLaunchOptions(static_cast<int>(words.size()), argv.data());
}

TEST(LaunchOptions, DefaultsWithoutArguments) {
    const LaunchOptions o = parse({});
    EXPECT_EQ(o.vsync, 0);
    EXPECT_EQ(o.pboMode, "persistent");
    EXPECT_EQ(o.targetFps, -1.0);
    EXPECT_TRUE(o.continuousRender);
    EXPECT_EQ(o.ispFrag, "3x3");
    EXPECT_EQ(o.exportOptions.format, "dng");
    EXPECT_EQ(o.renderOptions.rawBayer, "GRBG");
    EXPECT_EQ(o.renderOptions.ispPboMode, 2);
    EXPECT_FALSE(o.showHelp);
}

TEST(LaunchOptions, SwitchesAcceptOnlyExactZeroOrOneAndOptionsWin) {
    {
        ScopedEnv vsync("QUORVEX_VSYNC", "1");
        ScopedEnv fps("QUORVEX_SHOW_FPS", "true");
        ScopedEnv render("QUORVEX_CONTINUOUS_RENDER", "01");
        const LaunchOptions o = parse({});
        EXPECT_EQ(o.vsync, 1);
        EXPECT_FALSE(o.showFps);
        EXPECT_TRUE(o.continuousRender);
        EXPECT_EQ(parse({"--vsync", "0"}).vsync, 0);
        // A value option as the last word is a positional word: the switch stays.
        EXPECT_EQ(parse({"--vsync"}).vsync, 1);
    }
    ScopedEnv render("QUORVEX_CONTINUOUS_RENDER", "0");
    EXPECT_FALSE(parse({}).continuousRender);
}

struct EnumCase {
    std::vector<std::string> words;
    bool unsupported;
    int startupIso;
    int startupServo;
    const char* ispFrag;
};

TEST(LaunchOptions, EnumeratedValues) {
    const EnumCase cases[] = {
        {{"--startup-iso", "AUTO"}, false, 0, -1, "3x3"},
        {{"--startup-iso", " 800 "}, false, 800, -1, "3x3"},
        {{"--startup-iso", "0"}, true, -1, -1, "3x3"},
        {{"--startup-iso", "-100"}, true, -1, -1, "3x3"},
        {{"--startup-iso", "12x"}, true, -1, -1, "3x3"},
        {{"--startup-iso", "99999999999"}, true, -1, -1, "3x3"},
        {{"--startup-servo", "Force"}, false, -1, 2, "3x3"},
        {{"--startup-servo", "on"}, true, -1, -1, "3x3"},
        {{"--isp-frag", "AMaZe"}, false, -1, -1, "amaze"},
        {{"--isp-frag", "foo"}, true, -1, -1, "3x3"},
    };
    for (const auto& c : cases) {
        const LaunchOptions o = parse(c.words);
        SCOPED_TRACE(c.words[0] + " " + c.words[1]);
        EXPECT_EQ(o.showHelp, c.unsupported);
        EXPECT_EQ(o.startupIso, c.startupIso);
        EXPECT_EQ(o.startupServo, c.startupServo);
        EXPECT_EQ(o.ispFrag, c.ispFrag);
    }
}

TEST(LaunchOptions, UnsupportedValueStopsTheWalk) {
    const LaunchOptions o = parse({"--lightness", "5", "--raw-servo", "sometimes", "--contrast", "7"});
    EXPECT_TRUE(o.showHelp);
    EXPECT_EQ(o.unsupportedValue.toStdString(), "Unsupported --raw-servo value: sometimes (off, auto or force)");
    EXPECT_TRUE(parse({"--help"}).unsupportedValue.isEmpty());
    EXPECT_EQ(o.exportOptions.lightness, 5);
    EXPECT_EQ(o.exportOptions.contrast, 0);
}

TEST(LaunchOptions, ValuesFillTheRecordsTheyBelongTo) {
    const LaunchOptions o = parse({"--wb", "5600", "--tint", "1.5", "--bad-pixel-threshold", "5", "--raw-iso", "Auto",
                                   "--raw-servo", "force", "--raw-benchmark", "0", "--raw-servo-gpu-benchmark", "1",
                                   "--isp-pbo-mode", "OFF", "--isp-benchmark", "-4", "--startup-frame", "-3",
                                   "--anamorphic-direction", "H", "--qvxc-count-mode", "compare", "--raw-white", "1e3",
                                   "--raw-bayer", "rggb", "--raw-endian", "BIG", "--out", "rel/out", "--format", " H264 "});
    EXPECT_FALSE(o.showHelp);
    EXPECT_EQ(o.exportOptions.whiteBalance, 5600);
    EXPECT_TRUE(o.exportOptions.whiteBalanceSet);
    EXPECT_TRUE(o.renderOptions.whiteBalanceSet);
    EXPECT_DOUBLE_EQ(o.renderOptions.tint, 1.5);
    EXPECT_EQ(o.exportOptions.badPixelThreshold, 20);
    EXPECT_EQ(o.renderOptions.badPixelThreshold, 20);
    EXPECT_TRUE(o.rawAutoIso);
    EXPECT_TRUE(o.exportOptions.rawAutoIso);
    EXPECT_EQ(o.rawServoMode, 2);
    EXPECT_TRUE(o.renderOptions.rawServoEnabled);
    EXPECT_TRUE(o.rawBenchmark);
    EXPECT_EQ(o.rawBenchmarkIterations, 1);
    EXPECT_EQ(o.renderOptions.servoGpuBenchmark, 1);
    EXPECT_TRUE(o.renderOptions.servoGpuValidate);
    EXPECT_EQ(o.renderOptions.ispPboMode, 1);
    EXPECT_EQ(o.renderOptions.ispBenchmark, 0);
    EXPECT_EQ(o.startupFrame, 0);
    EXPECT_EQ(o.exportOptions.anamorphicDirection, 2);
    EXPECT_EQ(o.exportOptions.qvxcCountMode, 3);
    EXPECT_DOUBLE_EQ(o.renderOptions.rawWhite, 1000.0);
    EXPECT_EQ(o.renderOptions.rawBayer, "RGGB");
    EXPECT_EQ(o.renderOptions.rawEndian, "big");
    EXPECT_EQ(o.exportOptions.outputPath, "rel/out");  // as typed
    EXPECT_EQ(o.exportOptions.format, " H264 ");
    EXPECT_EQ(parse({"--bad-pixel-threshold", "500"}).exportOptions.badPixelThreshold, 200);
    EXPECT_EQ(parse({"--raw-iso", "abc"}).rawManualIso, 0);
    EXPECT_EQ(parse({"--isp-pbo-mode", "auto"}).renderOptions.ispPboMode, 0);
}

TEST(LaunchOptions, ContinuousRenderConsumesOnlyZeroOrOff) {
    EXPECT_FALSE(parse({"-cr", "0"}).continuousRender);
    EXPECT_FALSE(parse({"--continuous-render", "off"}).continuousRender);
    TempDir dir;
    const std::string clip = dir.writeFile("a.qvxc", "x").string();
    const LaunchOptions o = parse({"--continuous-render", clip});
    EXPECT_TRUE(o.continuousRender);
    ASSERT_EQ(o.filesToOpen.size(), 1);
}

// The window opens the existing clips and folders among the words that are not options; the run
// modes take every such word as an input, wherever it stands, beside "--input" in command-line
// order (and check each one).
TEST(LaunchOptions, PositionalWordsAndModeInputs) {
    TempDir dir;
    const std::string upper = dir.writeFile("A.QVXC", "x").string();
    const std::string movie = dir.writeFile("b.mov", "x").string();
    const std::string second = dir.writeFile("c.qvxc", "x").string();
    const LaunchOptions o = parse({upper, movie, "missing.qvxc", dir.path().string(), "--headless-export",
                                   "--headless-render", second, "--enable-desqueezed-original"});
    EXPECT_TRUE(o.positionalFileArgs);
    ASSERT_EQ(o.filesToOpen.size(), 3);
    EXPECT_EQ(o.filesToOpen[0].toStdString(), upper);
    // A clip named that is not there is kept apart, for the window to tell of it.
    EXPECT_EQ(o.missingClipsToOpen, QStringList{QFileInfo("missing.qvxc").absoluteFilePath()});
    EXPECT_TRUE(parse({"missing.txt", "missing"}).missingClipsToOpen.isEmpty());
    EXPECT_EQ(o.positionalWords, QStringList({QString::fromStdString(upper), QString::fromStdString(movie),
                                              "missing.qvxc", QString::fromStdString(dir.path().string()),
                                              QString::fromStdString(second)}));
    const std::vector<std::string> words = {upper, movie, QFileInfo("missing.qvxc").absoluteFilePath().toStdString(),
                                            dir.path().string(), second};
    EXPECT_EQ(o.exportOptions.inputs, words);
    EXPECT_EQ(o.renderOptions.input, second);

    const LaunchOptions inputs = parse({"--input", upper, "--input", second});
    ASSERT_EQ(inputs.exportOptions.inputs.size(), 2u);
    EXPECT_EQ(inputs.exportOptions.inputs[0], upper);
    EXPECT_EQ(inputs.renderOptions.input, second);
}

// What a run mode refuses is noted beside the record, which keeps its lenient values for the GUI
// (an unknown option stays a positional word there, and only an unsupported value shows the usage).
TEST(LaunchOptions, RunModeRefusalsLeaveTheGuiRecordAlone) {
    const struct {
        std::vector<std::string> words;
        const char* refusal;
        bool showHelp;
    } cases[] = {
        {{"--exposre", "2"}, "Unknown option: --exposre", false},
        {{"--exposure", "nan"}, "Invalid --exposure value: nan (a number from -5 to 12)", false},
        {{"--range-end", " 7 "}, "Invalid --range-end value:  7  (a frame number, 0 or more)", false},
        {{"--range-end", "99999999999"}, "", false},
        {{"--raw-bayer", "xyz"}, "Unsupported --raw-bayer value: xyz (GRBG, RGGB, BGGR or GBRG)", false},
        {{"--raw-endian", ""}, "Unsupported --raw-endian value:  (little or big)", false},
        {{"--headless-export", "--format", "h264", "--profile", ""},
         "Unsupported --profile value:  (h264 takes baseline, main or high)", false},
        {{"--wb", "5600x"}, "Invalid --wb value: 5600x (a whole number from 2000 to 11000)", false},
        {{"--out"}, "Missing value for --out", false},
        {{"-platform", "offscreen", "-style=fusion", "--headless-export"}, "", false},
        {{"--raw-servo", "bogus", "--headless-export"}, "Unsupported --raw-servo value: bogus (off, auto or force)", true},
        {{"--exposure", "abc", "--help"}, "", true},
        {{"--output-name", "--fps", "30"}, "Missing value for --output-name", false},
        {{"--input", "-lead.qvxc"},
         "--input value may not begin with \"-\": -lead.qvxc (name it ./-lead.qvxc, or put it after --)", false},
        {{"--output-name", "-dash"},
         "--output-name value may not begin with \"-\": -dash (an output name never can: choose one that begins "
         "with another character)",
         false},
        {{"--output-name=-dash"}, "Unknown option: --output-name=-dash (--output-name takes its value as the next word)",
         false},
        {{"--raw-output", "-out.raw16"}, "--raw-output value may not begin with \"-\": -out.raw16 (name it ./-out.raw16)",
         false},
        {{"--tint", "-x"}, "Invalid --tint value: -x (a number from -16 to 16)", false},
        {{"--raw-white", "-x"}, "Invalid --raw-white value: -x (a number)", false},
        {{"--output-name", "-platform", "xcb"}, "Missing value for --output-name", false},
        {{"--vsync", "2"}, "Invalid --vsync value: 2 (0 or 1)", false},
        {{"--target-fps", "-1"}, "Invalid --target-fps value: -1 (a number, 0 or more)", false},
        {{"--pbo-mode", "Off"}, "Unsupported --pbo-mode value: Off (auto, persistent or off)", false},
        {{"--isp-pbo-mode", "OFF"}, "", false},
        {{"--headless-export", "--format", "h265", "--profile", "high"},
         "Unsupported --profile value: high (h265 takes main or main10)", false},
        {{"--headless-export", "--format", "h264-mov", "--profile", " Main "}, "", false},
        {{"--headless-export", "--bitrate", "8000000"}, "Invalid --bitrate value: 8000000 (dng takes no --bitrate)",
         false},
        {{"--headless-render", "--input", "a.qvxc", "b.qvxc"}, "Headless render takes one input; also given: ", false},
        {{"--raw-correct-test", "extra"}, "Unexpected argument: extra", false},
        {{"--headless-export", ""}, "Unexpected empty argument", false},
        {{"--input", "a.qvxc", "--input", "b.qvxc", "--output-name", "take", "--headless-export"},
         "--output-name take names one export; 2 inputs are given", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        const LaunchOptions o = parse(c.words);
        EXPECT_EQ(o.runModeError.toStdString().substr(0, std::strlen(c.refusal)), c.refusal);
        EXPECT_EQ(o.runModeError.isEmpty(), c.refusal[0] == '\0');
        EXPECT_EQ(o.showHelp, c.showHelp);
    }
    // An option where a value should be is read as the option it is.
    const LaunchOptions missing = parse({"--output-name", "--fps", "30"});
    EXPECT_EQ(missing.exportOptions.outputName, "");
    EXPECT_DOUBLE_EQ(missing.exportOptions.fps, 30.0);
    EXPECT_TRUE(missing.positionalWords.isEmpty());
    EXPECT_EQ(parse({"--tint", "-2"}).runModeError.toStdString(), "");  // a negative number is a value
    EXPECT_TRUE(parse({"--raw-servo", "bogus", "--out", "x", "--headless-export"}).exportOptions.headlessExport);
    EXPECT_EQ(parse({"--range-end", " 7 "}).exportOptions.rangeEnd, 7);
    // An end no frame counter holds is past every clip's last frame.
    EXPECT_EQ(parse({"--range-end", "99999999999"}).exportOptions.rangeEnd, INT32_MAX);
    EXPECT_EQ(parse({"--lightness", "12abc"}).exportOptions.lightness, 12);  // the GUI's reading stays
}

// A run mode reads a number as typed in decimal: digits with at most one point and an exponent,
// a sign only where the option takes negatives; nothing around it, no hexadecimal, no inf or nan.
TEST(LaunchOptions, DecimalNumbersAreReadAsTyped) {
    const struct {
        const char* option;
        const char* value;
        bool accepted;
    } cases[] = {
        {"--exposure", "5", true},     {"--exposure", "5.", true},     {"--exposure", ".5", true},
        {"--exposure", "+1.5", true},  {"--tint", "-0.5e+1", true},    {"--fps", "2.4E1", true},
        {"--exposure", " 5", false},   {"--exposure", "5 ", false},    {"--exposure", "5\n", false},
        {"--fps", "0x10", false},      {"--exposure", "0x1p1", false}, {"--exposure", "1e", false},
        {"--exposure", ".", false},    {"--exposure", "", false},      {"--exposure", "+", false},
        {"--exposure", "1..2", false}, {"--exposure", "1,5", false},   {"--exposure", "inf", false},
        {"--tint", "-nan", false},     {"--fps", "+24", false},        {"--quality", "1.0", false},
        {"--quality", "1e0", false},   {"--wb", "+5600", false},       {"--crop-left", "-4", false},
        {"--crop-left", "+4", false},  {"--raw-iso", "800", true},     {"--raw-iso", " 800", false},
        {"--raw-iso", "+800", false},  {"--bitrate", "0x7fffffff", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " '" + c.value + "'");
        const LaunchOptions o = parse({"--headless-export", c.option, c.value});
        EXPECT_EQ(o.runModeError.isEmpty(), c.accepted) << o.runModeError.toStdString();
    }
    // The RAW levels, refused in every mode.
    for (const char* level : {" 32", "32 ", "0x20", "inf", "nan", "1e999"}) {
        SCOPED_TRACE(level);
        EXPECT_FALSE(parse({"--raw-black", level}).commandLineError.isEmpty());
    }
    EXPECT_TRUE(parse({"--raw-black", "-1.5e1"}).commandLineError.isEmpty());
}

// A sign, either one, is read only by the options whose negative values count; every other number
// option refuses "-1" and "+1" in the run modes.
TEST(LaunchOptions, OnlyOptionsWhoseNegativesCountTakeASign) {
    const char* const numberOptions[] = {
        "--vsync", "--show-fps", "--false-color", "--target-fps", "--startup-frame", "--range-start", "--range-end",
        "--frame", "--exposure", "--lightness", "--contrast", "--saturation", "--wb", "--tint", "--fps", "--speed",
        "--quality", "--bitrate", "--export-width", "--export-height", "--anamorphic-factor", "--bad-pixel-threshold",
        "--raw-correction", "--bad-pixel-correction", "--raw-width", "--raw-height", "--crop-left", "--crop-top",
        "--crop-right", "--crop-bottom", "--isp-benchmark", "--raw-servo-gpu-benchmark", "--raw-benchmark",
        "--raw-iso"};
    std::vector<std::string> signed_;
    for (const char* option : numberOptions) {
        const bool minus = parse({"--headless-render", option, "-1"}).runModeError.isEmpty();
        const bool plus = parse({"--headless-render", option, "+1"}).runModeError.isEmpty();
        EXPECT_EQ(minus, plus) << option;
        if (minus) signed_.push_back(option);
    }
    EXPECT_EQ(signed_, (std::vector<std::string>{"--exposure", "--lightness", "--contrast", "--saturation", "--tint"}));
    // The RAW levels, read in every mode, take a sign too.
    EXPECT_TRUE(parse({"--raw-black", "-1"}).commandLineError.isEmpty());
    EXPECT_TRUE(parse({"--raw-white", "+1023"}).commandLineError.isEmpty());
}

// A word's bytes, also where they are not UTF-8, reach the run modes as typed: as an input, a side
// file, an export folder and an output name; made absolute in bytes as Qt makes a UTF-8 name
// absolute. An output the run writes through Qt is refused for its name, and the window is not
// handed a name it cannot hold.
TEST(LaunchOptions, NamesAreCarriedAsBytes) {
    TempDir dir;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path().string())));
    const std::string odd = "odd\xff\xfe.qvxc";
    dir.writeFile(odd, "x");
    const std::string here = dir.path().string();
    const LaunchOptions o = parse({"--headless-export", "--input", odd, "sub/../" + odd, "--out", "out\xff",
                                   "--raw-calib", "cal\xff.npz"});
    EXPECT_TRUE(o.runModeError.isEmpty()) << o.runModeError.toStdString();
    EXPECT_EQ(o.exportOptions.inputs, (std::vector<std::string>{here + "/" + odd, here + "/" + odd}));
    EXPECT_EQ(o.exportOptions.outputPath, "out\xff");
    EXPECT_EQ(o.exportOptions.rawCalibPath, here + "/cal\xff.npz");
    EXPECT_EQ(parse({"--headless-export", odd, "--output-name", "take\xfe"}).exportOptions.outputName, "take\xfe");
    EXPECT_EQ(parse({"--raw-input", "in\xff.raw16"}).rawInputPath, here + "/in\xff.raw16");
    const LaunchOptions outputs =
        parse({"--headless-render", "--render-output", "f\xff.png", "--render-stats", "s\xfe.json"});
    EXPECT_TRUE(outputs.runModeError.isEmpty()) << outputs.runModeError.toStdString();
    EXPECT_EQ(outputs.renderOptions.renderOutputPath, here + "/f\xff.png");
    EXPECT_EQ(outputs.renderOptions.renderStatsPath, here + "/s\xfe.json");
    EXPECT_EQ(parse({"--raw-correct-test", "--raw-output", "o\xff.raw16"}).rawOutputPath, here + "/o\xff.raw16");
    // The window takes neither the file that is there nor a missing clip so named.
    const LaunchOptions window = parse({odd, "gone\xff.qvxc"});
    EXPECT_TRUE(window.filesToOpen.isEmpty());
    EXPECT_TRUE(window.missingClipsToOpen.isEmpty());
    EXPECT_EQ(window.namesTheWindowCannotOpen.size(), 2);
    // A current folder whose name is not UTF-8 counts as much as the word: a relative input is
    // carried in bytes, a relative output too, and the window not handed the clip.
    const std::string oddFolder = here + "/folder\xfe";
    std::filesystem::create_directory(oddFolder);
    ASSERT_EQ(::chdir(oddFolder.c_str()), 0);
    dir.writeFile("folder\xfe/c.qvxc", "x");
    EXPECT_EQ(parse({"--headless-render", "--input", "c.qvxc"}).renderOptions.input, oddFolder + "/c.qvxc");
    EXPECT_EQ(parse({"--headless-render", "--render-output", "f.png"}).renderOptions.renderOutputPath,
              oddFolder + "/f.png");
    const LaunchOptions inOddFolder = parse({"c.qvxc"});
    EXPECT_TRUE(inOddFolder.filesToOpen.isEmpty());
    EXPECT_EQ(inOddFolder.namesTheWindowCannotOpen.size(), 1);
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(here)));
    // UTF-8 names, also past ASCII, are made absolute as Qt makes them.
    for (const std::string word : {"café.qvxc", "./a//b/../c.qvxc", "../x.qvxc", "d/", ".", "/tmp//y/./z", "/"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(parse({"--headless-render", "--input", word}).renderOptions.input,
                  QFileInfo(QString::fromStdString(word)).absoluteFilePath().toStdString());
    }
    QDir::setCurrent(previous);
}

// Each word a help line lists is one its check accepts, and a refusal lists the same words.
TEST(LaunchOptions, HelpListsAndChecksAgree) {
    const QStringList lines = QString::fromLatin1(quorvex::app::kUsageText).split(QLatin1Char('\n'));
    int checked = 0;
    for (const QString& line : lines) {
        static const QRegularExpression listed(QStringLiteral("^  (--[a-z-]+) <([^>]+\\|[^>]+)>"));
        const QRegularExpressionMatch match = listed.match(line);
        if (!match.hasMatch()) continue;
        const std::string option = match.captured(1).toStdString();
        // The format and its profiles are resolved by the export; a value stands for a number.
        if (option == "--format" || option == "--profile" || match.captured(2).contains(QLatin1String("value")))
            continue;
        SCOPED_TRACE(option);
        QStringList words = match.captured(2).split(QLatin1Char('|'));
        for (const QString& word : words) {
            const LaunchOptions o = parse({"--headless-export", option, word.toStdString()});
            EXPECT_TRUE(o.runModeError.isEmpty()) << word.toStdString() << ": " << o.runModeError.toStdString();
        }
        const QString refusal = parse({"--headless-export", option, "bogus"}).runModeError;
        const qsizetype open = refusal.lastIndexOf(QLatin1Char('('));
        ASSERT_GT(open, 0) << refusal.toStdString();
        QStringList refused = refusal.mid(open + 1).chopped(1).replace(QStringLiteral(" or "), QStringLiteral(", "))
                                  .split(QStringLiteral(", "));
        words.sort();
        refused.sort();
        EXPECT_EQ(refused, words) << refusal.toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 14);
}

// "--" ends the options: the words after it are files, whatever they look like. The window opens
// the clips among them.
TEST(LaunchOptions, DoubleDashEndsTheOptions) {
    TempDir dir;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path().string())));
    dir.writeFile("-psn_1.qvxc", "x");
    dir.writeFile("-A.qvxc", "x");
    const LaunchOptions o = parse({"--auto-play", "--", "--help", "-psn_1.qvxc", "--reverse", "-A.qvxc", "--"});
    QDir::setCurrent(previous);
    EXPECT_FALSE(o.showHelp);
    EXPECT_TRUE(o.autoPlay);
    EXPECT_FALSE(o.exportOptions.reverse);
    EXPECT_TRUE(o.runModeError.isEmpty()) << o.runModeError.toStdString();
    EXPECT_EQ(o.positionalWords, QStringList({"--help", "-psn_1.qvxc", "--reverse", "-A.qvxc", "--"}));
    ASSERT_EQ(o.filesToOpen.size(), 2);
    EXPECT_EQ(o.filesToOpen[0].toStdString(), (dir / "-psn_1.qvxc").string());
    EXPECT_EQ(o.filesToOpen[1].toStdString(), (dir / "-A.qvxc").string());
    EXPECT_EQ(o.exportOptions.inputs.size(), 5u);
    // Qt's own options end there too.
    std::vector<std::string> words = {"quorvex", "-style", "fusion", "--", "-platform", "x"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    EXPECT_EQ(quorvex::app::qtArgumentCount(static_cast<int>(argv.size()), argv.data()), 3);
    EXPECT_EQ(quorvex::app::qtArgumentCount(3, argv.data()), 3);
}

TEST(LaunchOptions, HelpStopsBeforeAnInvalidLevel) {
    EXPECT_TRUE(parse({"-h", "--raw-white", "1023abc"}).showHelp);
}

// A RAW level that is not a number is refused in every mode; the walk stops there.
TEST(LaunchOptions, InvalidRawLevelIsRefusedInEveryMode) {
    const LaunchOptions o = parse({"--raw-white", "1023abc", "--help"});
    EXPECT_EQ(o.commandLineError.toStdString(), "Invalid --raw-white value: 1023abc (a number)");
    EXPECT_FALSE(o.showHelp);
    EXPECT_TRUE(parse({"--raw-black", "1e3"}).commandLineError.isEmpty());
}

}  // namespace
