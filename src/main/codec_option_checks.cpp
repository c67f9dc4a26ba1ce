/*
 * Checks the profile and bitrate of an export against the chosen format before any encoding. The
 * format text is looked up as a table row, the row decides between H.264, H.265 and the rest, and
 * the first misfit is returned as a message, with the profile tested before the bitrate.
 */
#include "main/codec_option_checks.h"

#include "app/export/export_format.h"
#include "app/export/file_name_text.h"
#include "app/headless/headless_export_runner.h"

namespace quorvex::app {
namespace {

// The profiles libx264 (8-bit 4:2:0) and libx265 open with; other codecs take none.
const char* const kH264Profiles[] = {"baseline", "main", "high"};
const char* const kH265Profiles[] = {"main", "main10"};

}  // namespace

QString codecOptionRefusal(const HeadlessExportOptions& options, bool profileGiven) {
    const QString format = fileNameText(options.format).trimmed();
    const ui::ExportFormat* row = ui::FindExportFormat(HeadlessExportRunner::codecIndexFromFormat(format));
    if (row == nullptr) return {};
    const bool h264 = row->isVideo && row->codec == 1;
    const bool h265 = row->isVideo && row->codec == 2;

    const QString profile = QString::fromStdString(options.profile).trimmed();
    if (profileGiven) {
        // Stays false for a format without profiles, so any given value is refused there.
        bool fits = false;
        if (h264) {
            for (const char* name : kH264Profiles) fits = fits || profile.toLower() == QLatin1String(name);
        } else if (h265) {
            for (const char* name : kH265Profiles) fits = fits || profile.toLower() == QLatin1String(name);
        }
        if (!fits) {
            const QString takes = h264   ? QStringLiteral("takes baseline, main or high")
                                  : h265 ? QStringLiteral("takes main or main10")
                                         : QStringLiteral("takes no --profile");
            // The arg call with three texts fills the places in one pass, so a %2 inside the
            // user's profile stays as typed.
            return QStringLiteral("Unsupported --profile value: %1 (%2 %3)")
                .arg(QString::fromStdString(options.profile), format, takes);
        }
    }
    // 0 counts as no bitrate given and passes for every format.
    if (options.bitrate != 0 && !h264 && !h265) {
        return QStringLiteral("Invalid --bitrate value: %1 (%2 takes no --bitrate)").arg(options.bitrate).arg(format);
    }
    return {};
}

}  // namespace quorvex::app
