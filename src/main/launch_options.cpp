#include "main/launch_options.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>

#include "app/headless/output_target.h"
#include "app/export/file_name_text.h"
#include "main/codec_option_checks.h"
#include "main/decimal_word.h"

namespace quorvex::app {
namespace {

// Only the exact one-character values "0" and "1" count; anything else keeps the default.
void applyEnvSwitch(const char* name, bool& target) {
    const char* value = std::getenv(name);
    if (value == nullptr) return;
    if (std::strcmp(value, "0") == 0) target = false;
    if (std::strcmp(value, "1") == 0) target = true;
}

// A word as typed, for the messages that quote it: bytes that are not UTF-8 are kept, so the
// line that shows it writes them out.
QString typedText(const char* word) { return fileNameText(word); }

// The absolute path a word names, in bytes as the system takes them (a name need not be UTF-8):
// the current folder joined in front of a relative word, then cleaned as Qt cleans a path ("."
// and ".." taken out, "//" made one); a word that ends in "/" keeps it. Empty for an empty word.
std::string absolutePath(const char* word) {
    std::string path(word);
    if (path.empty()) return path;
    if (path[0] != '/') {
        std::string folder;
        if (char* current = ::getcwd(nullptr, 0)) {
            folder = current;
            std::free(current);
        }
        if (path == ".") {
            path = folder;
        } else if (!folder.empty()) {
            path = folder + (folder.back() == '/' ? "" : "/") + path;
        }
    }
    if (path == "/") return path;
    QString clean = QDir::cleanPath(fileNameText(path));
    if (path.back() == '/' && clean != QLatin1String("/")) clean += QLatin1Char('/');
    return fileNameBytes(clean);
}

// Whether something is at the path a word names (a link: at its end).
bool existsAt(const char* word) {
    struct stat status {};
    return ::stat(word, &status) == 0;
}

QString enumWord(const char* word) { return typedText(word).trimmed().toLower(); }

// The word after which every word is a file, whatever it looks like (as in every POSIX tool).
constexpr const char* kEndOfOptions = "--";

// Notes the first thing a run mode refuses; later ones add nothing.
void refuseInRunModes(LaunchOptions& options, const QString& reason) {
    if (options.runModeError.isEmpty()) options.runModeError = reason;
}

QString unsupportedText(const char* option, const QString& value, const char* accepted) {
    return QStringLiteral("Unsupported --%1 value: %2 (%3)").arg(QLatin1String(option), value, QLatin1String(accepted));
}

// An enumerated value no row accepts: the GUI shows the usage, a run mode refuses it.
void noteUnsupported(LaunchOptions& options, const char* option, const char* value, const char* accepted) {
    options.unsupportedValue = unsupportedText(option, typedText(value), accepted);
    refuseInRunModes(options, options.unsupportedValue);
}

// A word of a text option that only the run modes check (the window maps any word to its
// default); a refusal quotes the value as typed.
void checkWord(LaunchOptions& options, const char* option, const QString& word,
               std::initializer_list<const char*> words, const QString& typed, const char* accepted) {
    for (const char* w : words) {
        if (word == QLatin1String(w)) return;
    }
    refuseInRunModes(options, unsupportedText(option, typed, accepted));
}

// What a numeric option of the run modes accepts: the word as a decimal number (decimal_word.h),
// whole where it counts things, signed only where negatives count, within the range its help
// line or the window's own field gives.
struct NumberRule {
    const char* option;
    bool whole;
    double min, max;
    const char* accepted;  // said when a value is refused
};

constexpr double kAnyInt = 2147483647.0;  // what an int32 field holds
constexpr double kAnyReal = std::numeric_limits<double>::max();
constexpr double kPastAnyEnd = std::numeric_limits<double>::infinity();
const NumberRule kNumberRules[] = {
    {"--vsync", true, 0, 1, "0 or 1"},
    {"--show-fps", true, 0, 1, "0 or 1"},
    {"--false-color", true, 0, 1, "0 or 1"},
    {"--target-fps", false, 0, kAnyReal, "a number, 0 or more"},
    {"--startup-frame", true, 0, kAnyInt, "a frame number, 0 or more"},
    {"--range-start", true, 0, kAnyInt, "a frame number, 0 or more"},
    // Any end past the last frame means "to the end", however large.
    {"--range-end", true, 0, kPastAnyEnd, "a frame number, 0 or more"},
    {"--frame", true, 0, kAnyInt, "a frame number, 0 or more"},
    {"--exposure", false, -5, 12, "a number from -5 to 12"},
    {"--lightness", true, -100, 100, "a whole number from -100 to 100"},
    {"--contrast", true, -100, 100, "a whole number from -100 to 100"},
    {"--saturation", true, -100, 100, "a whole number from -100 to 100"},
    {"--wb", true, 2000, 11000, "a whole number from 2000 to 11000"},
    {"--tint", false, -16, 16, "a number from -16 to 16"},
    {"--fps", false, 1, 120, "a number from 1 to 120"},
    {"--speed", false, 1, 16, "a number from 1 to 16"},
    {"--quality", true, 0, 3, "a whole number from 0 to 3"},
    // libx264 and libx265 take kilobits per second: below 1000 they see no bitrate at all.
    {"--bitrate", true, 1000, kAnyInt, "a whole number from 1000 to 2147483647"},
    {"--export-width", true, 2, kAnyInt, "a whole number of pixels, 2 or more"},
    {"--export-height", true, 2, kAnyInt, "a whole number of pixels, 2 or more"},
    {"--anamorphic-factor", false, 1, 2.5, "a number from 1 to 2.5"},
    {"--bad-pixel-threshold", true, 20, 200, "a whole number from 20 to 200"},
    {"--raw-correction", true, 0, 1, "0 or 1"},
    {"--bad-pixel-correction", true, 0, 1, "0 or 1"},
    // No negative counts for these, so no sign either; the modes check the size.
    {"--raw-width", true, 0, kAnyInt, "a whole number of pixels"},
    {"--raw-height", true, 0, kAnyInt, "a whole number of pixels"},
    {"--crop-left", true, 0, kAnyInt, "a whole number of pixels, 0 or more"},
    {"--crop-top", true, 0, kAnyInt, "a whole number of pixels, 0 or more"},
    {"--crop-right", true, 0, kAnyInt, "a whole number of pixels, 0 or more"},
    {"--crop-bottom", true, 0, kAnyInt, "a whole number of pixels, 0 or more"},
    {"--isp-benchmark", true, 0, kAnyInt, "a whole number, 0 or more"},
    {"--raw-servo-gpu-benchmark", true, 0, kAnyInt, "a whole number, 0 or more"},
    {"--raw-benchmark", true, 0, kAnyInt, "a whole number, 0 or more"},
};

bool numberFits(const NumberRule& rule, const char* value) {
    double number = 0;
    return readDecimalWord(value, {rule.whole, rule.min < 0}, number) && number >= rule.min && number <= rule.max;
}

// The window's reading of a whole number (C atoi: blanks, a sign, the digits that follow), held
// at the ends of an int32 instead of wrapping, so "99999999999" is past every frame.
int32_t leadingWholeNumber(const char* value) {
    const long long number = std::strtoll(value, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(number, INT32_MIN, INT32_MAX));
}

// A rate is often known as a fraction (24000/1001) and a number as a ratio: such a value, when
// its decimal fits the option, is refused with that decimal to give instead. Nine decimals, which
// the encoder reads back as the fraction (23.976023976 is 24000/1001). Empty for any other value.
QString fractionAdvice(const NumberRule& rule, const char* value) {
    const char* slash = std::strchr(value, '/');
    if (rule.whole || slash == nullptr) return {};
    const std::string numeratorWord(value, slash);
    double numerator = 0, denominator = 0;
    if (!readDecimalWord(numeratorWord.c_str(), {true, rule.min < 0}, numerator) ||
        !readDecimalWord(slash + 1, {true, false}, denominator) || denominator == 0) {
        return {};
    }
    const double number = numerator / denominator;
    if (!(number >= rule.min && number <= rule.max)) return {};
    QString decimal = QString::number(number, 'f', 9);
    while (decimal.endsWith(QLatin1Char('0'))) decimal.chop(1);
    if (decimal.endsWith(QLatin1Char('.'))) decimal.chop(1);
    return QStringLiteral("; write %1 as %2").arg(typedText(value), decimal);
}

void checkNumber(LaunchOptions& options, const std::string& word, const char* value) {
    for (const NumberRule& rule : kNumberRules) {
        if (word != rule.option) continue;
        if (!numberFits(rule, value)) {
            refuseInRunModes(options, QStringLiteral("Invalid %1 value: %2 (%3%4)")
                                          .arg(QLatin1String(rule.option), typedText(value),
                                               QLatin1String(rule.accepted), fractionAdvice(rule, value)));
        }
        return;
    }
}

// Qt's own options, which QApplication reads in every mode (value: whether one follows).
bool isQtOption(const std::string& word, bool& takesValue) {
    static const struct {
        const char* name;
        bool value;
    } kQtOptions[] = {{"-platform", true},     {"-platformpluginpath", true}, {"-platformtheme", true},
                      {"-plugin", true},       {"-qwindowgeometry", true},    {"-qwindowicon", true},
                      {"-qwindowtitle", true}, {"-session", true},            {"-display", true},
                      {"-geometry", true},     {"-style", true},              {"-stylesheet", true},
                      {"-qmljsdebugger", true}, {"-reverse", false},          {"-widgetcount", false},
                      {"-nograb", false},      {"-dograb", false},            {"-sync", false}};
    for (const auto& option : kQtOptions) {
        if (word == option.name) {
            takesValue = option.value;
            return true;
        }
        const std::string withValue = std::string(option.name) + "=";
        if (option.value && word.rfind(withValue, 0) == 0) {
            takesValue = false;
            return true;
        }
    }
    return false;
}

// A RAW level must be a finite decimal number; anything else is refused in every mode.
bool readRawLevel(LaunchOptions& options, const std::string& option, const char* word, double& level) {
    double value = 0;
    if (!readDecimalWord(word, {false, true}, value) || !std::isfinite(value)) {
        options.commandLineError = QStringLiteral("Invalid %1 value: %2 (a number)")
                                       .arg(QString::fromStdString(option), typedText(word));
        return false;
    }
    level = value;
    return true;
}

// A word that stands where a value should and reads as an option ("--fps", "-h"), not as a
// negative number ("-1", "-.5") or a lone "-".
bool looksLikeOption(const char* word) {
    return word[0] == '-' && word[1] != '\0' && !std::isdigit(static_cast<unsigned char>(word[1])) && word[1] != '.';
}

// A word that names an option: ours and Qt's, "--" and every word that begins with it. Any
// other word that begins with "-" is a value given, not a value missing.
bool namesAnOption(const std::string& word) {
    if (word.rfind("--", 0) == 0 || word == "-h" || word == "-cr" || word.rfind("-psn_", 0) == 0) return true;
    bool qtValue = false;
    return isQtOption(word, qtValue);
}

bool takesPath(const std::string& option) {
    static const char* const kPathOptions[] = {"--input", "--out", "--raw-calib", "--render-output",
                                               "--render-stats", "--raw-input", "--raw-output"};
    return std::any_of(std::begin(kPathOptions), std::end(kPathOptions),
                       [&](const char* path) { return option == path; });
}

// What a run mode says when the word after a value option begins with "-" and is no negative
// number (which is a value): after an option's name, that the value is missing; after any other
// word, meant as the value, that a value cannot begin so, and how to name such a file.
QString dashValueRefusal(const std::string& option, const char* value) {
    const QString name = QString::fromStdString(option);
    const QString typed = typedText(value);
    if (namesAnOption(value)) return QStringLiteral("Missing value for %1").arg(name);
    for (const NumberRule& rule : kNumberRules) {
        if (option == rule.option) {
            return QStringLiteral("Invalid %1 value: %2 (%3)").arg(name, typed, QLatin1String(rule.accepted));
        }
    }
    if (option == "--raw-black" || option == "--raw-white") {
        return QStringLiteral("Invalid %1 value: %2 (a number)").arg(name, typed);
    }
    QString refusal = QStringLiteral("%1 value may not begin with \"-\": %2").arg(name, typed);
    if (option == "--input") {
        refusal += QStringLiteral(" (name it ./%1, or put it after --)").arg(typed);
    } else if (option == "--output-name") {
        // "./-dash" is no way round: an output name is a name, not a path.
        refusal += QStringLiteral(" (an output name never can: choose one that begins with another character)");
    } else if (takesPath(option)) {
        refusal += QStringLiteral(" (name it ./%1)").arg(typed);
    }
    return refusal;
}

bool hasClipSuffix(const QFileInfo& info) {
    const QString suffix = info.suffix().toLower();
    return suffix == QLatin1String("qvxc") || suffix == QLatin1String("dng");
}

// The window opens the existing clips and folders among the positional words, and tells of the
// clips named that are not there. The window opens files by text names: one that is not UTF-8
// (also by the current folder's name) it can neither open nor call missing, so it is kept apart,
// for the entry point and the window's import to say why it is left out.
void addFileToOpen(LaunchOptions& options, const char* word) {
    const QFileInfo info(typedText(word));  // for the suffix: the bytes say what is there
    struct stat status {};
    const bool exists = ::stat(word, &status) == 0;
    if (!(exists && S_ISDIR(status.st_mode)) && !hasClipSuffix(info)) return;
    if (const std::string path = absolutePath(word); !isUtf8(path)) {
        options.namesTheWindowCannotOpen.append(fileNameText(path));
        return;
    }
    if (!exists) {
        options.missingClipsToOpen.append(info.absoluteFilePath());
        return;
    }
    options.positionalFileArgs = true;
    options.filesToOpen.append(info.absoluteFilePath());
}

// An input of the run modes: "--input" or a word that is not an option, wherever it stands. The
// modes check each one, so a typo fails as a wrong "--input" does instead of vanishing.
void addRunInput(LaunchOptions& options, const std::string& path) {
    if (path.empty()) return;
    options.exportOptions.inputs.push_back(path);
    options.renderOptions.input = path;
}

// A word that is not an option: an input of the run modes, a file the window opens.
void addPositionalWord(LaunchOptions& options, const char* word) {
    if (word[0] == '\0') {  // an unset variable in a script, most likely: no input to check
        refuseInRunModes(options, QStringLiteral("Unexpected empty argument"));
        return;
    }
    options.positionalWords.append(typedText(word));
    addRunInput(options, absolutePath(word));
    addFileToOpen(options, word);
}

// The options that take no value; every other option of the table below takes one.
bool isFlagOption(const std::string& word) {
    static const char* const kFlags[] = {"--auto-play",          "--headless-export",
                                         "--headless-render",    "--raw-correct-test",
                                         "--reverse",            "--render-raw",
                                         "--amaze",              "--raw-servo-gpu-validate",
                                         "--raw-direct-benchmark"};
    for (const char* flag : kFlags) {
        if (word == flag) return true;
    }
    return false;
}

bool isValueOption(const std::string& word) {
    static const char* const kValueOptions[] = {
        "--vsync", "--pbo-mode", "--target-fps", "--show-fps", "--startup-frame", "--startup-servo",
        "--startup-iso", "--false-color", "--isp-frag", "--input", "--out", "--format", "--range-start",
        "--range-end", "--exposure", "--lightness", "--contrast", "--saturation", "--wb", "--tint",
        "--fps", "--speed", "--profile", "--quality", "--bitrate", "--export-width", "--export-height",
        "--anamorphic-direction", "--anamorphic-factor", "--output-name", "--qvxc-count-mode",
        "--raw-correction", "--bad-pixel-correction", "--bad-pixel-threshold", "--raw-calib",
        "--raw-iso", "--raw-servo", "--render-output", "--render-stats", "--raw-width", "--raw-height",
        "--raw-bayer", "--raw-endian", "--raw-black", "--raw-white", "--isp-benchmark",
        "--isp-pbo-mode", "--frame", "--crop-left", "--crop-top", "--crop-right", "--crop-bottom",
        "--raw-servo-gpu-benchmark", "--raw-input", "--raw-output", "--raw-benchmark"};
    for (const char* option : kValueOptions) {
        if (word == option) return true;
    }
    return false;
}

// An option of ours written with its value after "=" ("--output-name=take") is unknown as such:
// the refusal says how the value is given.
QString unknownOptionRefusal(const std::string& word) {
    QString refusal = QStringLiteral("Unknown option: %1").arg(typedText(word.c_str()));
    const size_t equals = word.find('=');
    if (word.rfind("--", 0) == 0 && equals != std::string::npos && isValueOption(word.substr(0, equals))) {
        refusal += QStringLiteral(" (%1 takes its value as the next word)")
                       .arg(QString::fromStdString(word.substr(0, equals)));
    }
    return refusal;
}

// Applies a flag option.
void applyFlag(LaunchOptions& o, const std::string& word) {
    if (word == "--auto-play") o.autoPlay = true;
    else if (word == "--headless-export") o.exportOptions.headlessExport = true;
    else if (word == "--headless-render") o.renderOptions.headlessRender = true;
    else if (word == "--raw-correct-test") o.rawCorrectTest = true;
    else if (word == "--reverse") o.exportOptions.reverse = true;
    else if (word == "--render-raw") o.renderOptions.renderRaw = true;
    else if (word == "--amaze") o.renderOptions.amaze = true;
    else if (word == "--raw-servo-gpu-validate") o.renderOptions.servoGpuValidate = true;
    else if (word == "--raw-direct-benchmark") o.rawDirectBenchmark = true;
}

// Applies a value option. False when the walk must stop: an enumerated value is unsupported
// (unsupportedValue) or a RAW level is not a number (commandLineError).
bool applyValue(LaunchOptions& o, const std::string& word, const char* value) {
    auto& ex = o.exportOptions;
    auto& re = o.renderOptions;
    const int number = leadingWholeNumber(value);
    const double real = std::atof(value);
    checkNumber(o, word, value);
    if (word == "--vsync") {
        o.vsync = number != 0 ? 1 : 0;
    } else if (word == "--pbo-mode") {
        o.pboMode = QString::fromUtf8(value);
        checkWord(o, "pbo-mode", o.pboMode, {"auto", "persistent", "off"}, o.pboMode, "auto, persistent or off");
    } else if (word == "--target-fps") {
        o.targetFps = real;
    } else if (word == "--show-fps") {
        o.showFps = number != 0;
    } else if (word == "--startup-frame") {
        o.startupFrame = number < 1 ? 0 : number;
    } else if (word == "--startup-servo") {
        const QString mode = enumWord(value);
        if (mode == QLatin1String("off")) o.startupServo = 0;
        else if (mode == QLatin1String("auto")) o.startupServo = 1;
        else if (mode == QLatin1String("force")) o.startupServo = 2;
        else return noteUnsupported(o, "startup-servo", value, "off, auto or force"), false;
    } else if (word == "--startup-iso") {
        const QString iso = enumWord(value);
        if (iso == QLatin1String("auto")) {
            o.startupIso = 0;
        } else {
            bool ok = false;
            const int parsed = iso.toInt(&ok, 10);
            if (!ok || parsed <= 0) {
                return noteUnsupported(o, "startup-iso", value, "auto or a whole number above 0"), false;
            }
            o.startupIso = parsed;
        }
    } else if (word == "--false-color") {
        o.falseColor = number != 0;
    } else if (word == "--isp-frag") {
        const QString frag = enumWord(value);
        if (frag != QLatin1String("3x3") && frag != QLatin1String("amaze") &&
            frag != QLatin1String("amaze-multipass")) {
            return noteUnsupported(o, "isp-frag", value, "3x3, amaze or amaze-multipass"), false;
        }
        o.ispFrag = frag;
    } else if (word == "--input") {
        addRunInput(o, absolutePath(value));
    } else if (word == "--out") {
        ex.outputPath = value;  // the bytes: a folder's name need not be UTF-8
    } else if (word == "--format") {
        ex.format = value;
    } else if (word == "--range-start") {
        ex.rangeStart = number;
    } else if (word == "--range-end") {
        ex.rangeEnd = number;
    } else if (word == "--exposure") {
        ex.exposure = re.exposure = real;
    } else if (word == "--lightness") {
        ex.lightness = re.lightness = number;
    } else if (word == "--contrast") {
        ex.contrast = re.contrast = number;
    } else if (word == "--saturation") {
        ex.saturation = re.saturation = number;
    } else if (word == "--wb") {
        ex.whiteBalance = re.whiteBalance = number;
        ex.whiteBalanceSet = re.whiteBalanceSet = true;
    } else if (word == "--tint") {
        ex.tint = re.tint = real;
        ex.tintSet = re.tintSet = true;
    } else if (word == "--fps") {
        ex.fps = real;
    } else if (word == "--speed") {
        ex.speed = real;
    } else if (word == "--profile") {
        ex.profile = QString::fromLatin1(value).toStdString();
        o.profileGiven = true;
    } else if (word == "--quality") {
        ex.quality = number;
    } else if (word == "--bitrate") {
        ex.bitrate = number;
    } else if (word == "--export-width") {
        ex.exportWidth = number;
    } else if (word == "--export-height") {
        ex.exportHeight = number;
    } else if (word == "--anamorphic-direction") {
        const QString direction = enumWord(value);
        if (direction == QLatin1String("off") || direction == QLatin1String("none")) ex.anamorphicDirection = 0;
        else if (direction == QLatin1String("vertical") || direction == QLatin1String("v")) ex.anamorphicDirection = 1;
        else if (direction == QLatin1String("horizontal") || direction == QLatin1String("h")) ex.anamorphicDirection = 2;
        else return noteUnsupported(o, "anamorphic-direction", value, "off, horizontal or vertical"), false;
    } else if (word == "--anamorphic-factor") {
        ex.anamorphicFactor = real;
    } else if (word == "--output-name") {
        ex.outputName = value;  // the bytes, as the file's name takes them
        // An empty name is no name: taking it as none would name the export after its clip unasked.
        if (fileNameText(ex.outputName).trimmed().isEmpty()) {
            refuseInRunModes(o, QStringLiteral("--output-name \"%1\": Invalid file name. It cannot be empty (leave "
                                               "the option out to name the export after its clip)")
                                    .arg(typedText(value)));
        }
    } else if (word == "--qvxc-count-mode") {
        const QString mode = enumWord(value);
        static const char* const kFileDerived[] = {"auto", "file", "default", "derived", "file-derived"};
        static const char* const kDecoder[] = {"decoder", "library", "reported"};
        static const char* const kBoth[] = {"both", "compare"};
        int chosen = 0;
        for (const char* w : kFileDerived) if (mode == QLatin1String(w)) chosen = 1;
        for (const char* w : kDecoder) if (mode == QLatin1String(w)) chosen = 2;
        for (const char* w : kBoth) if (mode == QLatin1String(w)) chosen = 3;
        if (chosen == 0) {
            return noteUnsupported(o, "qvxc-count-mode", value, "default, file-derived, decoder or both"), false;
        }
        ex.qvxcCountMode = chosen;
    } else if (word == "--raw-correction") {
        ex.rawCorrection = re.rawCorrection = number != 0;
    } else if (word == "--bad-pixel-correction") {
        ex.badPixelCorrection = re.badPixelCorrection = number != 0;
    } else if (word == "--bad-pixel-threshold") {
        ex.badPixelThreshold = re.badPixelThreshold = std::clamp(number, 20, 200);
    } else if (word == "--raw-calib") {
        o.rawCalibPath = ex.rawCalibPath = re.rawCalibPath = absolutePath(value);
    } else if (word == "--raw-iso") {
        const QString iso = typedText(value);
        if (iso.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
            o.rawAutoIso = ex.rawAutoIso = re.rawAutoIso = true;
        } else {
            bool ok = false;
            int parsed = iso.toInt(&ok, 10);
            double typed = 0;
            if (!readDecimalWord(value, {true, false}, typed) || typed < 1 || typed > kAnyInt) {
                refuseInRunModes(o, QStringLiteral("Invalid --raw-iso value: %1 (auto or a whole number above 0)")
                                        .arg(typedText(value)));
            }
            if (!ok) parsed = 0;
            o.rawAutoIso = ex.rawAutoIso = re.rawAutoIso = false;
            o.rawManualIso = ex.rawManualIso = re.rawManualIso = parsed;
        }
    } else if (word == "--raw-servo") {
        const QString mode = enumWord(value);
        bool enabled = false;
        int servo = 0;
        if (mode == QLatin1String("off")) enabled = false, servo = 0;
        else if (mode == QLatin1String("auto")) enabled = true, servo = 1;
        else if (mode == QLatin1String("force")) enabled = true, servo = 2;
        else return noteUnsupported(o, "raw-servo", value, "off, auto or force"), false;
        o.rawServoEnabled = ex.rawServoEnabled = re.rawServoEnabled = enabled;
        o.rawServoMode = ex.rawServoMode = re.rawServoMode = servo;
    } else if (word == "--render-output") {
        re.renderOutputPath = absolutePath(value);
    } else if (word == "--render-stats") {
        re.renderStatsPath = absolutePath(value);
    } else if (word == "--raw-width") {
        o.rawWidth = re.rawWidth = number;
    } else if (word == "--raw-height") {
        o.rawHeight = re.rawHeight = number;
    } else if (word == "--raw-bayer") {
        const QString bayer = typedText(value).toUpper();
        re.rawBayer = bayer.toStdString();
        checkWord(o, "raw-bayer", bayer, {"GRBG", "RGGB", "BGGR", "GBRG"}, typedText(value),
                  "GRBG, RGGB, BGGR or GBRG");
    } else if (word == "--raw-endian") {
        const QString endian = typedText(value).toLower();
        re.rawEndian = endian.toStdString();
        checkWord(o, "raw-endian", endian, {"little", "big"}, typedText(value), "little or big");
    } else if (word == "--raw-black") {
        return readRawLevel(o, word, value, re.rawBlack);
    } else if (word == "--raw-white") {
        return readRawLevel(o, word, value, re.rawWhite);
    } else if (word == "--isp-benchmark") {
        re.ispBenchmark = number < 1 ? 0 : number;
    } else if (word == "--isp-pbo-mode") {
        const QString mode = typedText(value).toLower();
        if (mode == QLatin1String("orphan") || mode == QLatin1String("off")) re.ispPboMode = 1;
        else if (mode == QLatin1String("persistent")) re.ispPboMode = 2;
        else re.ispPboMode = 0;
        checkWord(o, "isp-pbo-mode", mode, {"auto", "persistent", "orphan", "off"}, typedText(value),
                  "auto, persistent, orphan or off");
    } else if (word == "--frame") {
        re.frame = number;
    } else if (word == "--crop-left") {
        re.cropLeft = number;
    } else if (word == "--crop-top") {
        re.cropTop = number;
    } else if (word == "--crop-right") {
        re.cropRight = number;
    } else if (word == "--crop-bottom") {
        re.cropBottom = number;
    } else if (word == "--raw-servo-gpu-benchmark") {
        re.servoGpuBenchmark = number < 2 ? 1 : number;
        re.servoGpuValidate = true;
    } else if (word == "--raw-input") {
        o.rawInputPath = absolutePath(value);
    } else if (word == "--raw-output") {
        o.rawOutputPath = absolutePath(value);
    } else if (word == "--raw-benchmark") {
        o.rawBenchmark = true;
        o.rawBenchmarkIterations = number < 2 ? 1 : number;
    }
    return true;
}

// The walk stops at an unsupported value (the GUI then prints the usage); a run mode named
// after it (before "--") must still be known, so that the run refuses the value instead.
void noteModesAfter(LaunchOptions& options, int argc, char** argv, int from) {
    for (int i = from; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        const std::string word(argv[i]);
        if (word == kEndOfOptions) return;
        if (word == "--headless-export" || word == "--headless-render" || word == "--raw-correct-test") {
            applyFlag(options, word);
        } else if (isValueOption(word)) {
            ++i;
        }
    }
}

// What a run mode refuses once the whole command line is known: words it has no use for, and
// values that do not fit the chosen export format.
void checkRunModeWords(LaunchOptions& o) {
    const auto& inputs = o.exportOptions.inputs;
    if (o.rawCorrectTest) {
        if (!o.positionalWords.isEmpty())
            refuseInRunModes(o, QStringLiteral("Unexpected argument: %1").arg(o.positionalWords.first()));
    } else if (o.renderOptions.headlessRender && !o.exportOptions.headlessExport) {
        const HeadlessRenderOptions& render = o.renderOptions;
        if (inputs.size() > 1)
            refuseInRunModes(o, QStringLiteral("Headless render takes one input; also given: %1")
                                    .arg(fileNameText(inputs[1])));
        // One would lose the other: the statistics, saved after the image, would replace it, or the
        // image would take the file from under the shell's descriptor (a benchmark writes neither).
        if (!render.renderOutputPath.empty() && !render.renderStatsPath.empty() && render.ispBenchmark < 1 &&
            render.servoGpuBenchmark < 1 && nameTheSameFile(render.renderOutputPath, render.renderStatsPath)) {
            const QString image = fileNameText(render.renderOutputPath);
            const QString stats = fileNameText(render.renderStatsPath);
            refuseInRunModes(o, (image == stats ? QStringLiteral("--render-output and --render-stats both name %1")
                                                      .arg(image)
                                                : QStringLiteral("--render-output %1 and --render-stats %2 are one file")
                                                      .arg(image, stats)) +
                                    QStringLiteral("; the image and its statistics need two files"));
        }
    } else if (o.exportOptions.headlessExport) {
        const QString name = fileNameText(o.exportOptions.outputName).trimmed();
        if (!name.isEmpty() && inputs.size() > 1)
            refuseInRunModes(o, QStringLiteral("--output-name %1 names one export; %2 inputs are given")
                                    .arg(name)
                                    .arg(inputs.size()));
        const QString codecRefusal = codecOptionRefusal(o.exportOptions, o.profileGiven);
        if (!codecRefusal.isEmpty()) refuseInRunModes(o, codecRefusal);
    }
}

}  // namespace

LaunchOptions parseLaunchOptions(int argc, char** argv) {
    LaunchOptions options;
    bool vsync = options.vsync != 0;
    applyEnvSwitch("QUORVEX_VSYNC", vsync);
    options.vsync = vsync ? 1 : 0;
    applyEnvSwitch("QUORVEX_SHOW_FPS", options.showFps);
    applyEnvSwitch("QUORVEX_FALSE_COLOR", options.falseColor);
    applyEnvSwitch("QUORVEX_CONTINUOUS_RENDER", options.continuousRender);
    if (argc < 2 || argv == nullptr) return options;

    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* raw = argv[i];
        if (raw == nullptr) continue;
        const std::string word(raw);
        if (optionsEnded) {
            addPositionalWord(options, raw);
            continue;
        }
        if (word == kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            options.showHelp = true;
            options.runModeError.clear();  // asking for the usage is never refused
            break;
        }
        if (word.rfind("-psn_", 0) == 0) continue;
        const bool hasNext = i + 1 < argc && argv[i + 1] != nullptr;
        if (word == "--continuous-render" || word == "-cr") {
            if (hasNext && (std::strcmp(argv[i + 1], "0") == 0 || std::strcmp(argv[i + 1], "off") == 0)) {
                options.continuousRender = false;
                ++i;
            } else {
                options.continuousRender = true;
            }
            continue;
        }
        if (isFlagOption(word)) {
            applyFlag(options, word);
            continue;
        }
        if (isValueOption(word)) {
            if (hasNext && !looksLikeOption(argv[i + 1])) {
                ++i;
                if (!applyValue(options, word, argv[i])) {
                    if (!options.commandLineError.isEmpty()) break;
                    options.showHelp = true;
                    noteModesAfter(options, argc, argv, i + 1);
                    break;
                }
                continue;
            }
            // No value: the word is the last one, or the next begins with "-" (read next as what it is).
            refuseInRunModes(options, hasNext ? dashValueRefusal(word, argv[i + 1])
                                              : QStringLiteral("Missing value for %1").arg(QString::fromStdString(word)));
            continue;
        }
        if (word.size() > 1 && word[0] == '-' && !existsAt(raw)) {
            bool qtValue = false;
            if (isQtOption(word, qtValue)) {
                if (qtValue && hasNext && argv[i + 1] != std::string(kEndOfOptions)) ++i;
                continue;
            }
            refuseInRunModes(options, unknownOptionRefusal(word));
            continue;
        }
        addPositionalWord(options, raw);
    }
    checkRunModeWords(options);
    return options;
}

int qtArgumentCount(int argc, char** argv) {
    for (int i = 1; i < argc && argv != nullptr; ++i) {
        if (argv[i] != nullptr && std::strcmp(argv[i], kEndOfOptions) == 0) return i;
    }
    return argc;
}

const char* usageProgramName(int argc, char** argv) {
    if (argc >= 1 && argv != nullptr && argv[0] != nullptr && argv[0][0] != '\0') return argv[0];
    return "quorvex_vado";
}

}  // namespace quorvex::app
