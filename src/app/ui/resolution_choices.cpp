/*
 * Builds the entries of the two size choices, reads their keys back into numbers and checks an
 * export size against the encoder limits. Each entry pairs translated labels with an untranslated
 * key, so the key identifies it in any language. ParseSizeKey turns such a key into a width and
 * height, and CheckExportSizeLimit takes a size as plain numbers and returns either a block with
 * its reason or an allowed size with an optional warning. Nothing is kept between calls.
 */
#include "app/ui/resolution_choices.h"

#include <QCoreApplication>
#include <QStringList>

#include <cmath>

namespace quorvex::app::ui {
namespace {

QString trMain(const char* text) { return QCoreApplication::translate("quorvex::app::ui::MainWindow", text); }

QString sizeText(int width, int height) { return QStringLiteral("%1x%2").arg(width).arg(height); }

// For entries whose closed and open labels are the same; the tool tip starts empty.
SizeChoice same(const QString& text, const QString& key) { return {text, text, key, {}}; }

// Export-format rows whose hardware encoders have a size limit.
constexpr int kH264FormatId = 1;
// These ids must match the row order of the export-format choice, as CheckExportSizeLimit compares
// them with formatId.
constexpr int kH265FormatId = 2;

// Puts each further line below the earlier ones, without a leading line break when the tool tip
// was empty.
void append(QString& toolTip, const QString& line) {
    toolTip = toolTip.isEmpty() ? line : QStringLiteral("%1\n%2").arg(toolTip, line);
}

}  // namespace

int DerivedEvenHeight(int sourceWidth, int sourceHeight, int width) {
    if (sourceWidth <= 0) return 0;
    // The cast comes before the multiplication, so the product is formed in double and cannot
    // overflow int.
    const auto rounded = static_cast<long long>(
        std::round(static_cast<double>(width) * sourceHeight / static_cast<double>(sourceWidth)));
    // Clearing the low bit lowers an odd height by one: 6144x3160 at width 3840 gives 1975, then
    // 1974.
    return static_cast<int>(rounded & ~1LL);
}

QVector<SizeChoice> FrameResolutionChoices(int sourceWidth, int sourceHeight) {
    QVector<SizeChoice> choices;
    const bool known = sourceWidth > 0 && sourceHeight > 0;
    // The key stays "0x0" whether or not the size is known; only the label changes.
    choices.append(same(known ? trMain("Original (%1x%2)").arg(sourceWidth).arg(sourceHeight) : trMain("Original"),
                        QString::fromLatin1(kSourceSizeKey)));
    struct WidthEntry {
        int width;
        const char* shortName;
        const char* fullName;
    };
    for (const WidthEntry& entry : {WidthEntry{3840, "Orig. 4K W", "Original 4K Width"},
                                    WidthEntry{1920, "Orig. 2K W", "Original 2K Width"}}) {
        // The comparison is strict, so a source exactly 3840 wide gets the 2K-width entry but not
        // the 4K one. Entries that would enlarge the source are left out this way.
        if (sourceWidth <= entry.width || sourceHeight <= 0) continue;
        const int height = DerivedEvenHeight(sourceWidth, sourceHeight, entry.width);
        const QString pattern = QStringLiteral("%1 (%2x%3)");
        // A 6144x3160 source gives "Orig. 4K W (3840x1974)" with key "3840x1974", and 1920x988 for
        // the 2K width.
        choices.append({pattern.arg(trMain(entry.shortName)).arg(entry.width).arg(height),
                        pattern.arg(trMain(entry.fullName)).arg(entry.width).arg(height),
                        sizeText(entry.width, height),
                        {}});
    }
    choices.append(same(trMain("UHD 4K (3840x2160)"), QStringLiteral("3840x2160")));
    choices.append(same(trMain("DCI 4K (4096x2160)"), QStringLiteral("4096x2160")));
    choices.append(same(trMain("1080p (1920x1080)"), QStringLiteral("1920x1080")));
    choices.append(same(trMain("DCI 2K (2048x1080)"), QStringLiteral("2048x1080")));
    choices.append(same(trMain("720p (1280x720)"), QStringLiteral("1280x720")));
    choices.append(same(trMain("Custom"), QString::fromLatin1(kCustomSizeKey)));
    return choices;
}

QVector<SizeChoice> ExportResolutionChoices(int frameWidth, int frameHeight, int desqueezedWidth,
                                            int desqueezedHeight) {
    QVector<SizeChoice> choices;
    const bool known = frameWidth > 0 && frameHeight > 0;
    choices.append(same(known ? trMain("Original (%1x%2)").arg(frameWidth).arg(frameHeight) : trMain("Original"),
                        QString::fromLatin1(kSourceSizeKey)));
    // Both sides are needed; with either at 0 the list goes straight from "Original" to the
    // presets.
    if (desqueezedWidth > 0 && desqueezedHeight > 0) {
        SizeChoice desqueezed =
            same(trMain("Desqueezed (%1x%2)").arg(desqueezedWidth).arg(desqueezedHeight),
                 QString::fromLatin1(kDesqueezedSizeKey));
        desqueezed.toolTip = trMain("No-black-bar export. Max: 4608 px per side.");
        choices.append(desqueezed);
    }
    choices.append(same(trMain("UHD 2K (1920x1080)"), QStringLiteral("1920x1080")));
    choices.append(same(trMain("DCI 2K (2048x1080)"), QStringLiteral("2048x1080")));
    choices.append(same(trMain("UHD 4K (3840x2160)"), QStringLiteral("3840x2160")));
    choices.append(same(trMain("DCI 4K (4096x2160)"), QStringLiteral("4096x2160")));
    return choices;
}

bool ParseSizeKey(const QString& key, int* width, int* height) {
    *width = 0;
    *height = 0;
    // Empty parts are kept so that "x1920x1080" counts as three parts and fails, instead of
    // passing as two.
    const QStringList parts = key.split(QLatin1Char('x'), Qt::KeepEmptyParts);
    if (parts.size() != 2) return false;
    bool widthOk = false;
    bool heightOk = false;
    const int w = parts[0].toInt(&widthOk, 10);
    const int h = parts[1].toInt(&heightOk, 10);
    // "1920x" has two parts but fails here, as an empty part is no number. "0x0" succeeds with
    // both sides 0, so a true result does not mean a usable size.
    if (!widthOk || !heightOk) return false;
    *width = w;
    *height = h;
    return true;
}

ExportSizeLimit CheckExportSizeLimit(bool desqueezedEntry, int width, int height, int formatId,
                                     bool hardwareEncoder, bool intelIntegratedGpu) {
    ExportSizeLimit limit;
    const QString desqueezedNote = trMain("No-black-bar export. Max: 4608 px per side.");
    if (desqueezedEntry) limit.toolTip = desqueezedNote;
    // A side of exactly 4608 still passes and 4609 blocks. A size with a side at 0 or below is
    // never blocked.
    limit.blocked = desqueezedEntry && width > 0 && height > 0 &&
                    (width > kMaxDesqueezedSide || height > kMaxDesqueezedSide);
    if (limit.blocked) {
        limit.reason = trMain("Desqueezed export is limited to 4608 px per side. Use 4K/2K or reduce desqueeze ratio.");
        // The reason replaces the note set above, and the note then returns as the second line.
        // Returning here keeps the encoder warnings off blocked entries.
        limit.toolTip = limit.reason;
        append(limit.toolTip, desqueezedNote);
        return limit;
    }
    // Both sides must be within 4096 to skip the warnings; 4096x2160 does, 4608x2592 does not.
    if (!hardwareEncoder || (width <= kHardwareEncoderMaxSide && height <= kHardwareEncoderMaxSide)) return limit;
    // From here on the size stays allowed and only the tool tip grows. H.265 gets a warning on
    // Intel integrated graphics alone, H.264 in both branches with different text.
    if (intelIntegratedGpu) {
        if (formatId == kH264FormatId)
            append(limit.toolTip, trMain("H.264 hardware encoder is very slow at >4K on Intel iGPU. Use 4K "
                                         "(4096×2160) or below."));
        else if (formatId == kH265FormatId)
            append(limit.toolTip, trMain("H.265 hardware encoder is extremely slow at >4K on Intel iGPU. Use "
                                         "H.264 or reduce to 4K."));
    } else if (formatId == kH264FormatId) {
        append(limit.toolTip, trMain("H.264 hardware encoders don't support >4K (over 4096 px per side). Use "
                                     "H.265 or ProRes for larger exports."));
    }
    return limit;
}

}  // namespace quorvex::app::ui
