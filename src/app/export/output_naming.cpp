/*
 * Derives an output name from a job and picks one that is free on disk. BuildOutputPaths drives
 * the steps: settle target and extension, refuse a name that cannot fit, append the timestamp to
 * the preview, then probe for a free candidate. NormalizeExportBaseName works in the opposite
 * direction and peels off, last first, the tokens that BuildExportNamePreview and the later steps
 * append, so a change to the tokens or their order has to be made on both sides. The clock and the
 * file system are read, but nothing is created.
 */
#include "app/export/output_naming.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace quorvex::app {

namespace fs = std::filesystem;

namespace {

// An empty stretch or one running past the end counts as not digits, which lets the token tests
// pass in empty pieces without checking them first.
bool allDigits(const std::string& text, size_t begin, size_t length) {
    if (length == 0 || begin + length > text.size()) return false;
    return std::all_of(text.begin() + begin, text.begin() + begin + length,
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool allDigits(const std::string& text) { return allDigits(text, 0, text.size()); }

// Without an underscore the result is empty, so a plain name is never mistaken for a token;
// cutLastToken leaves such a name whole.
std::string lastToken(const std::string& name) {
    const size_t pos = name.rfind('_');
    return pos == std::string::npos ? std::string() : name.substr(pos + 1);
}

// Cuts "_" + the last token.
std::string cutLastToken(const std::string& name) {
    const size_t pos = name.rfind('_');
    return pos == std::string::npos ? name : name.substr(0, pos);
}

void replaceAll(std::string& text, std::initializer_list<char> from, char to) {
    for (char& c : text) {
        if (std::find(from.begin(), from.end(), c) != from.end()) c = to;
    }
}

// Control characters (a newline or tab from a script's variable) have no place in a file name:
// they become "_" like the path separators.
void replaceControlCharacters(std::string& text) {
    for (char& c : text) {
        // With a signed char, the bytes of a multi-byte UTF-8 character would be negative and pass
        // the "below 0x20" test; the cast keeps them out.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) c = '_';
    }
}

std::string lowerAscii(std::string text) {
    // std::tolower is undefined for negative values, hence the cast to unsigned char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int twoDigits(const std::string& digits, size_t at) {
    return (digits[at] - '0') * 10 + (digits[at + 1] - '0');
}

// The first twelve digits read as "yyMMdd" (years from 1900) and "HHmmss".
bool isValidDateTime(const std::string& digits) {
    const int year = 1900 + twoDigits(digits, 0);
    const int month = twoDigits(digits, 2);
    const int day = twoDigits(digits, 4);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int maxDay = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > maxDay) return false;
    // Reads up to index 11, so callers must pass at least twelve digits. Digits cannot be
    // negative, so upper bounds are enough here.
    return twoDigits(digits, 6) < 24 && twoDigits(digits, 8) < 60 && twoDigits(digits, 10) < 60;
}

bool isTimestampCandidate(const std::string& candidate) {
    const size_t length = candidate.size();
    bool shaped = false;
    if (length == 12 || length == 15 || length == 18) {
        shaped = allDigits(candidate);
    } else if (length == 16) {
        // This is the shape timestampToken writes, as in "240131_142530123": six date digits, an
        // underscore, six time digits and three of milliseconds.
        shaped = allDigits(candidate, 0, 6) && candidate[6] == '_' && allDigits(candidate, 7, 9);
    } else if (length == 17) {
        shaped = allDigits(candidate, 0, 6) && candidate[6] == '_' && allDigits(candidate, 7, 6) &&
                 candidate[13] == '_' && allDigits(candidate, 14, 3);
    }
    if (!shaped) return false;
    // With the underscores gone every shape starts with the same twelve digits; those after them
    // are not range-checked.
    std::string digits = candidate;
    digits.erase(std::remove(digits.begin(), digits.end(), '_'), digits.end());
    return isValidDateTime(digits);
}

// Compares two digit strings as numbers of any length.
int compareDecimal(std::string a, std::string b) {
    // For a string of zeros the search gives npos, which min turns into the full length, so "000"
    // becomes empty and equals "0". After stripping, the longer string is the larger number
    // ("0099" is less than "100"), and equal lengths compare correctly as text.
    a.erase(0, std::min(a.find_first_not_of('0'), a.size()));
    b.erase(0, std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
}

bool isFrameRateToken(const std::string& token) {
    if (token.size() < 4 || token.compare(token.size() - 3, 3, "fps") != 0) return false;
    // Borrows the number rules of the speed token by rewrapping: "23.976fps" is tested as
    // "s23.976x", so "0fps" and "24.fps" are refused.
    return IsExportSpeedToken("s" + token.substr(0, token.size() - 3) + "x");
}

bool isRangeToken(const std::string& token) {
    if (token.size() < 4 || token[0] != 'f') return false;
    const size_t dash = token.find('-');
    if (dash == std::string::npos) return false;
    // For "f-12" this part is empty and allDigits refuses it. "f10-99" passes, while "f99-10"
    // fails because the start may not exceed the end.
    const std::string first = token.substr(1, dash - 1);
    const std::string second = token.substr(dash + 1);
    return allDigits(first) && allDigits(second) && compareDecimal(first, second) <= 0;
}

// One normalisation pass; returns the name unchanged when the pass does not complete.
std::string normalizePass(const std::string& name) {
    std::string copy = name;
    const std::string suffix = lastToken(copy);
    // The collision suffix was added last, so it goes first. The cut is made on the copy: if no
    // timestamp follows, the original name is returned and "shot_g2" keeps its ending.
    if (suffix.size() >= 2 && suffix[0] == 'g' && allDigits(suffix, 1, suffix.size() - 1)) {
        copy = cutLastToken(copy);
    }
    bool cutTimestamp = false;
    // The underscore required before the candidate, together with the shapes, lets at most one
    // length fit, so the order of the lengths does not matter. The size test also keeps the index
    // before the candidate from wrapping below zero.
    for (size_t length : {17u, 16u, 18u, 15u, 12u}) {
        if (copy.size() <= length || copy[copy.size() - length - 1] != '_') continue;
        if (!isTimestampCandidate(copy.substr(copy.size() - length))) continue;
        copy.erase(copy.size() - length - 1);
        cutTimestamp = true;
        break;
    }
    if (!cutTimestamp) return name;
    if (lastToken(copy) == "corr") copy = cutLastToken(copy);
    static const char* kFormatTokens[] = {"dng",   "qvxc",        "h264",       "h265",
                                          "video", "prores422hq", "prores422lt"};
    const std::string formatToken = lastToken(copy);
    if (std::any_of(std::begin(kFormatTokens), std::end(kFormatTokens),
                    [&](const char* t) { return formatToken == t; })) {
        copy = cutLastToken(copy);
    }
    if (IsExportSpeedToken(lastToken(copy))) copy = cutLastToken(copy);
    // BuildExportNamePreview writes source and output rate as a pair, so a single rate token is
    // not a tail of ours and the whole name is kept.
    if (isFrameRateToken(lastToken(copy))) {
        copy = cutLastToken(copy);
        if (!isFrameRateToken(lastToken(copy))) return name;
        copy = cutLastToken(copy);
    }
    // The range token is required and ends the tail.
    // "A001_f10-99_24fps_25fps_s2.0x_corr_240131_142530123_g2" loses g2, the timestamp, corr, the
    // speed, both rates and the range, leaving "A001".
    if (!isRangeToken(lastToken(copy))) return name;
    copy = cutLastToken(copy);
    // A name made of nothing but tokens, such as "_f0-9_240131_142530123", would end up empty and
    // is kept instead.
    return copy.empty() ? name : copy;
}

std::string timestampToken() {
    // One clock reading feeds both parts, so the milliseconds belong to the same instant as the
    // date and time.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long long millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[32];
    // The pattern yields 13 characters; n is the position where the three millisecond digits go
    // on. The 16 in total plus the joining underscore are the 17 of kExportStampBytes.
    const size_t n = std::strftime(buffer, sizeof(buffer), "%y%m%d_%H%M%S", &local);
    std::snprintf(buffer + n, sizeof(buffer) - n, "%03lld", millis);
    return buffer;
}

std::string joinRoot(const std::string& root) {
    // An empty root stays empty, since adding "/" would turn a relative path into one at the file
    // system root.
    if (root.empty() || root.back() == '/') return root;
    return root + "/";
}

// The kind of output a job makes and its extension (empty for a DNG folder).
struct OutputKind {
    const ui::ExportFormat* row = nullptr;
    TargetType target = ui::ExportFormat::DngFolder;
    bool isVideo = false;
    std::string extension;
};

OutputKind outputKindOf(const ExportItem& item) {
    OutputKind kind;
    // When no row is found the defaults stand: a DNG folder, not video, no extension.
    kind.row = ui::FindExportFormat(item.formatIndex);
    if (kind.row != nullptr) {
        kind.target = kind.row->target;
        kind.isVideo = kind.row->isVideo;
    }
    if (kind.target != ui::ExportFormat::DngFolder) {
        // The job's own container extension wins over the row's; the fixed endings serve when both
        // are empty.
        if (!item.containerExt.empty()) {
            kind.extension = item.containerExt;
        } else if (kind.row != nullptr && !kind.row->extension.isEmpty()) {
            kind.extension = kind.row->extension.toStdString();
        } else {
            kind.extension = kind.target == ui::ExportFormat::VideoFile ? ".mp4" : ".qvxc";
        }
    }
    return kind;
}

}  // namespace

std::string CutUtf8(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[cut] is the first byte to be dropped. While it is a continuation byte the cut would
    // split a character, so it moves back: "a" plus a two-byte character cut to 2 bytes gives "a".
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

size_t MaxExportNamePreviewBytes(TargetType target, const std::string& extension) {
    const size_t added = kExportStampBytes + kCollisionSuffixBytes +
                         (target == ui::ExportFormat::DngFolder ? 0 : extension.size());
    // The comparison comes before the subtraction because size_t would wrap. With a limit of 255,
    // ".mp4" leaves 255 - 17 - 5 - 4 = 229 bytes and a DNG folder 233.
    return added < kMaxFileNameBytes ? kMaxFileNameBytes - added : 0;
}

std::string CheckExportNameLength(const ExportItem& item, bool withCorrection) {
    const OutputKind kind = outputKindOf(item);
    const std::string name = BuildExportNamePreview(item, kind.target, kind.isVideo, withCorrection);
    // The limit already reserves room for the longest collision suffix, so a name accepted here
    // still fits when ChooseFreeExportName reaches "_g999".
    const size_t limit = MaxExportNamePreviewBytes(kind.target, kind.extension);
    if (name.size() <= limit) return {};
    return "Output name too long: " + std::to_string(name.size()) + " bytes; the export adds a timestamp" +
           (kind.extension.empty() ? std::string() : " and \"" + kind.extension + "\"") + ", so it may have at most " +
           std::to_string(limit);
}

std::string FormatFpsNumber(float fps) {
    char buffer[64];
    // Three decimals always leave a dot in the text, so the stripping below stops there: "120.000"
    // becomes "120." and then "120", not "12". 23.976 stays as it is.
    std::snprintf(buffer, sizeof(buffer), "%.3f", fps > 0.001f ? static_cast<double>(fps) : 24.0);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

bool IsExportSpeedToken(const std::string& token) {
    if (token.size() < 3 || token.front() != 's' || token.back() != 'x') return false;
    const std::string body = token.substr(1, token.size() - 2);
    const size_t dot = body.find('.');
    // Without a dot the position is npos and substr takes the whole body.
    const std::string whole = body.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? std::string() : body.substr(dot + 1);
    if (!allDigits(whole)) return false;
    if (dot != std::string::npos && !allDigits(fraction)) return false;
    // At least one non-zero digit is needed, so "s0.0x" is not a speed.
    return (whole + fraction).find_first_of("123456789") != std::string::npos;
}

std::string NormalizeExportBaseName(const std::string& name) {
    std::string current = name;
    // A name exported several times carries several tails, and each pass removes one. A pass that
    // changes the name shortens it, so the loop ends.
    for (;;) {
        const std::string next = normalizePass(current);
        if (next == current) return current;
        current = next;
    }
}

std::string BuildExportNamePreview(const ExportItem& item, TargetType target, bool isVideo,
                                   bool withCorrection) {
    // A name the user set is kept without cleaning or tokens. An empty one does not count, and the
    // source file's name is used.
    const bool outputNameCase = item.useOutputName && !item.outputName.empty();
    std::string name = outputNameCase ? item.outputName
                                      : (!item.fileName.empty() ? item.fileName : item.outputName);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot + 1 < name.size()) {
        const std::string ext = lowerAscii(name.substr(dot + 1));
        // Just these endings are cut, so "A001.v2" stays whole. It must happen before normalising,
        // which looks for tokens at the very end of the name.
        if (ext == "dng" || ext == "mp4" || ext == "mov" || ext == "qvxc") name.erase(dot);
    }
    if (!outputNameCase) {
        name = NormalizeExportBaseName(name);
        replaceAll(name, {' ', '/', '\\'}, '_');
    }
    // Applies to the user's name as well, so the result stays a single path component; spaces in
    // it are kept.
    replaceAll(name, {'/', '\\'}, '_');
    replaceControlCharacters(name);
    // Reached for a name like ".mp4", of which nothing is left once the ending is cut.
    if (name.empty()) name = "export";
    if (outputNameCase) return name;

    char buffer[64];
    if (item.hasRange()) {
        std::snprintf(buffer, sizeof(buffer), "_f%d-%d", item.range.start, item.range.end);
        name += buffer;
    }
    if (isVideo) {
        name += "_" + FormatFpsNumber(item.sourceFps()) + "fps_" + FormatFpsNumber(item.outputFps()) +
                "fps";
        // The margin above 1 keeps float noise from adding a token. The text is capped at 16, so a
        // factor of 20 is written "_s16.0x".
        if (item.speedFactor() > 1.0001f) {
            std::snprintf(buffer, sizeof(buffer), "_s%.1fx",
                          static_cast<double>(std::min(item.speedFactor(), 16.0f)));
            name += buffer;
        }
    }
    // Range, rates, speed, DNG, correction: normalizePass undoes these in reverse, so the order is
    // fixed.
    if (target == ui::ExportFormat::DngFolder) name += "_dng";
    if (withCorrection) name += "_corr";
    return name;
}

std::string BuildExportFolderName(const ExportItem& item, TargetType target, bool isVideo,
                                  bool withCorrection) {
    return BuildExportNamePreview(item, target, isVideo, withCorrection) + "_" + timestampToken();
}

OutputPaths BuildOutputPaths(const std::string& exportRoot, const ExportItem& item,
                             bool withCorrection, std::string* error) {
    OutputPaths paths;
    paths.exportRoot = exportRoot;
    const OutputKind kind = outputKindOf(item);
    const TargetType target = kind.target;
    const std::string& extension = kind.extension;
    paths.targetType = target;
    paths.isVideo = kind.isVideo;

    // Checked before the disk is touched. On this and every later failure target stays empty,
    // which is how callers recognise it.
    if (std::string tooLong = CheckExportNameLength(item, withCorrection); !tooLong.empty()) {
        if (error) *error = std::move(tooLong);
        return paths;
    }
    const std::string name = BuildExportFolderName(item, target, kind.isVideo, withCorrection);
    const std::string root = joinRoot(exportRoot);
    const std::string chosen = ChooseFreeExportName(root, name, extension, error);
    if (chosen.empty()) return paths;
    if (target == ui::ExportFormat::DngFolder) {
        paths.outDir = root + chosen;
        paths.target = paths.outDir;
    } else {
        paths.outDir = root;
        paths.target = root + chosen + extension;
        if (target == ui::ExportFormat::VideoFile) paths.finalVideoPath = paths.target;
    }
    return paths;
}

std::string ChooseFreeExportName(const std::string& joinedRoot, const std::string& name,
                                 const std::string& extension, std::string* error) {
    for (int n = 1; n <= 999; ++n) {
        const std::string candidate = n == 1 ? name : name + "_g" + std::to_string(n);
        const std::string path = joinedRoot + candidate + extension;
        std::error_code ec;
        // symlink_status does not follow links, so a link whose target is gone still counts as
        // taken.
        const bool taken = fs::exists(fs::symlink_status(path, ec));
        // A missing path may itself be reported through ec, so that one code means the name is
        // free, not that the test failed.
        if (ec && ec != std::errc::no_such_file_or_directory) {
            if (error) *error = "Cannot check export path " + path + ": " + ec.message();
            return {};
        }
        if (!taken) {
            if (error) error->clear();
            return candidate;
        }
    }
    if (error) {
        *error = "No free export name left: " + joinedRoot + name + extension +
                 " and its suffixes up to _g999 all exist";
    }
    return {};
}

std::string BuildDngFrameFileName(const ExportItem& item, uint64_t frameNumber) {
    std::string stem = fs::path(item.fileName).stem().string();
    if (stem.empty()) stem = "frame";
    replaceAll(stem, {' ', '/', '\\'}, '_');
    replaceControlCharacters(stem);
    char buffer[32];
    // n counts the bytes of the tail: frame 42 gives "_00000042.DNG", 13 bytes, leaving 242 of 255
    // for the stem. Even a 20-digit number fits the buffer.
    const int n = std::snprintf(buffer, sizeof(buffer), "_%08llu.DNG", static_cast<unsigned long long>(frameNumber));
    // A clip's own name may use the whole limit; the frame number and extension must still fit.
    return CutUtf8(stem, kMaxFileNameBytes - static_cast<size_t>(n)) + buffer;
}

QString BuildFrameRangeLabel(const ExportItem& item) {
    if (!item.hasRange()) return QString();
    // Both ends are included, so 10 to 99 counts 90 frames. The count is widened to 64 bits before
    // subtracting, to avoid int overflow on extreme ranges.
    return QStringLiteral("Frames %1-%2 (%3 frames)")
        .arg(item.range.start)
        .arg(item.range.end)
        .arg(static_cast<qint64>(item.range.end) - item.range.start + 1);
}

std::string BuildExportLogTag(const std::string& path) {
    if (path.empty()) return "unknown-export";
    const fs::path p(path);
    std::string tag = p.filename().string();
    // A path with a trailing slash has an empty last part, so "/out/clip/" takes its tag from the
    // parent step: "clip". For "/" both are empty and the path itself is returned.
    if (tag.empty()) tag = p.parent_path().filename().string();
    return tag.empty() ? path : tag;
}

}  // namespace quorvex::app
