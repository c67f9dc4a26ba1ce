// The export-format choice: the formats this machine can produce, in display order, with the
// large-size warnings, the choice of an earlier run, and the watcher that rebuilds the list until
// the background encoder probe has finished.
#include <QComboBox>
#include <QSettings>
#include <QSignalBlocker>
#include <QStringList>
#include <QTimer>

#include <array>
#include <string>
#include <vector>

#include "app/export/export_format.h"
#include "app/ui/main_window.h"
#include "app/ui/widgets/gl_view_window.h"
#include "core/encoder/encoder_candidates.h"
#include "core/encoder/ffmpeg_encoder.h"
#include "core/utils/logger.h"

namespace quorvex::app::ui {
namespace {

using core::FFmpegEncoder;

// Row ids of the format table in the order the combo lists them.
constexpr std::array<int, 7> kFormatDisplayOrder{0, 2, 3, 4, 1, 6, 5};
// Each tick clears and refills the combo and logs every available format, so a shorter interval
// would multiply rebuilds and log lines while the probe runs.
constexpr int kEncoderWatchIntervalMs = 500;

// A video row is usable once the probe has found an encoder for its codec; other rows always are.
bool isUsableNow(const ExportFormat& format) {
    if (!format.isVideo) return true;
    switch (format.codec) {
    case 1: return FFmpegEncoder::IsCodecTypeCurrentlySupported(FFmpegEncoder::H264);
    case 2: return FFmpegEncoder::IsCodecTypeCurrentlySupported(FFmpegEncoder::H265);
    case 3: return FFmpegEncoder::IsCodecTypeCurrentlySupported(FFmpegEncoder::ProRes);
    // A video row whose codec number is outside 1 to 3 has no probe result to wait for, so it
    // counts as usable.
    default: return true;
    }
}

// The limits the warnings speak of belong to hardware encoders; a software encoder has none.
bool bestEncoderIsHardware(FFmpegEncoder::CodecType codec) {
    // Only the first candidate decides. An empty list counts as not hardware, which suppresses the
    // warning and keeps front() from being called on an empty vector.
    const std::vector<std::string> names = FFmpegEncoder::GetCachedSupportedCodecCandidates(codec);
    return !names.empty() && core::IsHardwareEncoderName(names.front());
}

// An empty result means no warning, which formatTooltip tests for. Id 1 warns with any hardware
// encoder and the GPU only picks the text; id 2 warns only when the GPU is an Intel one as well.
QString largeSizeWarning(int id) {
    const bool intelGpu = GLViewWindow::isIntelIntegratedGpu();
    if (id == 1 && bestEncoderIsHardware(FFmpegEncoder::H264)) {
        return intelGpu ? MainWindow::tr("H.264 hardware encoder is very slow at >4K on Intel iGPU. "
                                         "Use 4K (4096×2160) or below.")
                        : MainWindow::tr("H.264 hardware encoders don't support >4K (over 4096 px "
                                         "per side). Use H.265 or ProRes for larger exports.");
    }
    if (id == 2 && intelGpu && bestEncoderIsHardware(FFmpegEncoder::H265))
        return MainWindow::tr("H.265 hardware encoder is extremely slow at >4K on Intel iGPU. Use "
                              "H.264 or reduce to 4K.");
    return {};
}

QString formatTooltip(const ExportFormat& format) {
    const QString warning = largeSizeWarning(format.id);
    if (warning.isEmpty()) return format.description;
    if (format.description.isEmpty()) return warning;
    // The two-argument arg() replaces both markers in one pass, so a "%2" inside the description
    // would stay literal text.
    return QStringLiteral("%1\n%2").arg(format.description, warning);
}

// The format of an earlier run: "exportFormatId", else the table row "exportFormatIndex".
int savedExportFormatId() {
    QSettings settings;
    const int id = settings.value(QStringLiteral("exportFormatId"), -1).toInt();
    // Id 0 is a valid choice, so -1 marks a missing key and the test is >= 0.
    if (id >= 0) return id;
    const int index = settings.value(QStringLiteral("exportFormatIndex"), -1).toInt();
    if (const ExportFormat* row = FindExportFormat(index)) return row->id;
    return -1;
}

}  // namespace

// With keepCurrent false the saved choice is loaded and also kept in pendingExportFormatId. If id
// 2 is saved but its encoder is not found yet, the combo falls back for now; a later call with
// keepCurrent true that lists id 2 selects it and resets the pending id to -1.
void MainWindow::repopulateExportFormatCombo(bool keepCurrent) {
    QComboBox* combo = ui.comboBox_export_format_main;
    if (combo == nullptr) return;

    int wantedId = -1;
    if (keepCurrent) {
        // Read before clear() drops the rows and their data. Without a current row the wanted id
        // is 0.
        wantedId = combo->currentIndex() >= 0 ? combo->currentData(Qt::UserRole).toInt() : 0;
    } else {
        wantedId = savedExportFormatId();
        pendingExportFormatId = wantedId;
    }

    // Clearing, adding and selecting would each emit index changes. The blocker lasts until the
    // method returns, so connected slots see none of the half-built states.
    const QSignalBlocker blocker(combo);
    combo->clear();
    QStringList visibleNames;
    for (int id : kFormatDisplayOrder) {
        const ExportFormat* format = FindExportFormat(id);
        if (format == nullptr || !format->available) continue;
        const bool usable = isUsableNow(*format);
        LogBuilder(Logger::Info) << "[ExportFormatUI] candidate index=" << id
                                 << " display=" << format->displayName.toStdString()
                                 << " visibleInGui=" << (format->available ? 1 : 0)
                                 << " requiresEncoder=" << (format->isVideo ? 1 : 0)
                                 << " runtimeAvailable=" << (usable ? 1 : 0);
        if (!usable) continue;
        // The id goes into Qt::UserRole, where currentData and findData look for it, so a choice
        // survives rows appearing or moving.
        combo->addItem(format->displayName, format->id);
        combo->setItemData(combo->count() - 1, formatTooltip(*format), Qt::ToolTipRole);
        visibleNames << format->displayName;
    }
    LogBuilder(Logger::Info) << "[ExportFormatUI] visible formats="
                             << (visibleNames.isEmpty() ? QStringLiteral("(none)")
                                                        : visibleNames.join(QLatin1Char(',')))
                                    .toStdString();
    // Keeps the combo from ending up empty when no format passed both tests.
    if (combo->count() == 0) combo->addItem(QStringLiteral("DNG Sequence"), kExportFormatLegacyDng);

    const int pendingRow = pendingExportFormatId >= 0
                               ? combo->findData(pendingExportFormatId, Qt::UserRole, Qt::MatchExactly)
                               : -1;
    if (pendingRow >= 0) {
        combo->setCurrentIndex(pendingRow);
        pendingExportFormatId = -1;
    } else {
        int row = combo->findData(wantedId, Qt::UserRole, Qt::MatchExactly);
        // If this lookup fails too, row stays -1 and the combo shows no selection.
        if (row < 0) row = combo->findData(kExportFormatLegacyDng, Qt::UserRole, Qt::MatchExactly);
        combo->setCurrentIndex(row);
    }

    // Called directly because the blocked combo sends no index change that could trigger it.
    refreshExportResolutionEnabled();
    updateComboPopupWidth(combo, 0, false, false);
    fitComboDisplayText(combo);
}

void MainWindow::startEncoderSupportWatcher() {
    // While a timer exists a second call does nothing, so neither the probe nor the timer is
    // started twice.
    if (encoderSupportTimer != nullptr) return;
    FFmpegEncoder::StartAsyncSupportProbe();
    encoderSupportTimer = new QTimer(this);
    encoderSupportTimer->setInterval(kEncoderWatchIntervalMs);
    connect(encoderSupportTimer, &QTimer::timeout, this, [this] {
        repopulateExportFormatCombo(true);
        if (!FFmpegEncoder::IsSupportProbeFinished() || encoderSupportTimer == nullptr) return;
        encoderSupportTimer->stop();
        // This runs inside the timer's own timeout signal, so deletion waits for the event loop.
        // Clearing the pointer lets a later call start a new watcher.
        encoderSupportTimer->deleteLater();
        encoderSupportTimer = nullptr;
    });
    encoderSupportTimer->start();
}

}  // namespace quorvex::app::ui
