// The current clip's name and metadata line, the base window title, the frame-position text and
// the overlay text that replaces the preview ("File Not Found", playback failures).
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <cstdio>

#include "app/export/export_queue_model.h"
#include "app/export/frame_duration_text.h"
#include "app/ui/main_window.h"
#include "app/ui/widgets/expanding_tab_widget.h"
#include "app/ui/widgets/preserving_list_widget.h"
#include "core/file/file_instance_manager.h"
#include "core/player/player_engine.h"

namespace quorvex::app::ui {
namespace {

// Turns the clip selected on the visible tab into the name label, the metadata line and the window
// title, and lets a text message take the place of the preview. updateStatusDisplays() reads the
// row from the import or queue list, then uses the loaded clip's header, ISO and frame count, so
// those members must already describe that clip when clipLoaded is true. The message methods share
// videoStatusVisible, which the theme code reads to recolour a message that is on show. Hiding a
// message refreshes the status texts and may put another message up at once.
const QString kReverseSuffix = QStringLiteral(" [REV]");

// "12.5MB": one decimal, binary units, no space.
QString fileSizeText(const QString& path) {
    const QFileInfo info(path);
    // A missing file counts as 0 bytes and gives an empty string like an empty file does, and the
    // metadata line then leaves the size out.
    const double bytes = info.exists() ? static_cast<double>(info.size()) : 0.0;
    if (bytes <= 0.0) return QString();
    constexpr double kMiB = 1024.0 * 1024.0;
    constexpr double kGiB = kMiB * 1024.0;
    constexpr double kTiB = kGiB * 1024.0;
    // The largest unit is tested first and GB takes what is left: 1,610,612,736 bytes is below
    // kTiB but not below kGiB, so it reads "1.5GB".
    if (bytes >= kTiB) return QStringLiteral("%1TB").arg(bytes / kTiB, 0, 'f', 1);
    if (bytes < kGiB) return QStringLiteral("%1MB").arg(bytes / kMiB, 0, 'f', 1);
    return QStringLiteral("%1GB").arg(bytes / kGiB, 0, 'f', 1);
}

// The first six dateTime entries are used as year, month, day, hour, minute and second. A date
// that cannot exist, such as one with month 0, makes the QDateTime invalid and yields an empty
// string, which the caller skips.
QString recordingDateText(const CINEMADNG_HEADER& header) {
    const QDate date(static_cast<int>(header.dateTime[0]), static_cast<int>(header.dateTime[1]),
                     static_cast<int>(header.dateTime[2]));
    const QTime time(static_cast<int>(header.dateTime[3]), static_cast<int>(header.dateTime[4]),
                     static_cast<int>(header.dateTime[5]));
    const QDateTime when(date, time, Qt::LocalTime);
    return when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// The format is fixed to plain text before the text is set, because a QLabel left on automatic
// detection would render a clip name that contains markup as rich text.
void setPlainText(QLabel* label, const QString& text, const QString& toolTip) {
    if (label == nullptr) return;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setToolTip(toolTip);
}

}  // namespace

QString MainWindow::formatClipDisplayName(const QString& name, const UIParams* params) const {
    // The endsWith() test makes a second pass harmless: updateStatusDisplays() formats the name
    // with the stored parameters and again with the live ones, and the suffix still appears once.
    if (params != nullptr && params->playbackOrder == 1 && !name.endsWith(kReverseSuffix))
        return name + kReverseSuffix;
    return name;
}

QString MainWindow::formatRangeLabel(int frame, int total) const {
    return QStringLiteral("[%1, %2] \u2022 Current %3 - Total %4")
        .arg(rangeStart)
        .arg(rangeEnd)
        .arg(frame)
        .arg(total);
}

void MainWindow::updateStatusDisplays() {
    // With no tab widget the import list is used. An index other than 0 is treated as the queue.
    const int tab = ui.tabWidget != nullptr ? ui.tabWidget->currentIndex() : 0;
    const QString tabName = tab == 0 ? tr("Import") : tr("Export Queue");

    bool haveClip = false;
    QString name;
    QString path;
    if (tab == 0) {
        const int row = ui.listWidget_import != nullptr ? ui.listWidget_import->currentRow() : -1;
        const core::FileInstance* instance = row >= 0 && fileInstanceManager != nullptr
                                                 ? fileInstanceManager->getFileInstance(row)
                                                 : nullptr;
        if (instance != nullptr) {
            haveClip = true;
            name = formatClipDisplayName(QString::fromStdString(instance->fileName),
                                         &instance->uiParams);
            path = QString::fromStdString(instance->filePath);
        }
    } else {
        const int row = ui.listWidget_queue != nullptr ? ui.listWidget_queue->currentRow() : -1;
        ExportItem item;
        if (row >= 0 && exportQueueModel != nullptr && exportQueueModel->GetItem(row, item)) {
            haveClip = true;
            name = formatClipDisplayName(QString::fromStdString(item.fileName), &item.uiParams);
            path = QString::fromStdString(item.filePath);
        }
    }
    if (ui.label_clip_version != nullptr) {
        ui.label_clip_version->clear();
        ui.label_clip_version->setToolTip(QString());
        ui.label_clip_version->hide();
    }

    // currentHeader and clipFrameCount are read only past this block, so a selected row whose clip
    // is not loaded does not show another clip's metadata. With no row selected, both labels are
    // emptied and the title carries just the tab name.
    if (!haveClip || !clipLoaded) {
        const bool exists = haveClip && QFileInfo::exists(path);
        QString title = tr("QUORVEX Ruru [%1]").arg(tabName);
        QString metadata;
        if (haveClip && exists) {
            metadata = tr("File not loaded or missing");
        } else if (haveClip) {
            metadata = tr("File missing");
            title = tr("QUORVEX Ruru \u2014 %1 [%2] [Missing]").arg(name, tabName);
            name += tr(" [Missing]");
        }
        setPlainText(ui.label_filename, name, QString());
        setPlainText(ui.label_metadata, metadata, QString());
        setBaseWindowTitle(title);
        return;
    }

    const UIParams live = getUIParams();
    // Adds the suffix when the live parameters ask for reverse order and the stored ones did not.
    name = formatClipDisplayName(name, &live);
    const CINEMADNG_HEADER& header = currentHeader;
    QStringList parts;
    if (const QString date = recordingDateText(header); !date.isEmpty()) parts << date;
    if (const QString size = fileSizeText(path); !size.isEmpty()) parts << size;
    // The duration needs a frame rate to divide by, so a header with fps 0 drops it, while the
    // frame count below is still listed.
    if (clipFrameCount > 0 && header.fps != 0)
        parts << FormatFrameDuration(static_cast<quint64>(clipFrameCount), header.fps, false,
                                     false);
    parts << tr("%1 frames").arg(clipFrameCount < 1 ? 0 : clipFrameCount);
    parts << tr("Recorded %1 FPS").arg(header.fps);
    // The crop size wins over the engine's size. Width and height fall back separately, and to 0
    // when there is no engine.
    const int width = header.cropWidth != 0 ? static_cast<int>(header.cropWidth)
                                            : (playerEngine ? playerEngine->getWidth() : 0);
    const int height = header.cropHeight != 0 ? static_cast<int>(header.cropHeight)
                                              : (playerEngine ? playerEngine->getHeight() : 0);
    parts << QStringLiteral("%1x%2").arg(width).arg(height);
    parts << tr("Shutter %1\u00B0").arg(header.reservedShort);
    // A positive currentIso overrides the value from the header.
    parts << tr("ISO %1").arg(currentIso > 0 ? currentIso : static_cast<int>(header.iso()));
    char tint[32];
    // The plus flag keeps the sign on both sides of zero: 4 is written "+4.0" and -4 is written
    // "-4.0".
    std::snprintf(tint, sizeof(tint), "%+.1f", static_cast<double>(header.tint));
    parts << tr("WB %1K / CC %2").arg(header.colorTemperature).arg(QString::fromLatin1(tint));
    const QString metadata = parts.join(QStringLiteral(" | "));

    // The export marker goes on the label and its tooltip only; the title uses the bare name, as
    // it already ends with the tab name.
    const QString shownName = tab == 1 ? name + tr(" [Export Item]") : name;
    setPlainText(ui.label_filename, shownName, shownName);
    setPlainText(ui.label_metadata, metadata, metadata);
    if (ui.label_metadata != nullptr)
        ui.label_metadata->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Both values go in through one arg() call, so a clip name that itself contains "%2" is not
    // taken for a placeholder.
    setBaseWindowTitle(tr("QUORVEX Ruru \u2014 %1 [%2]").arg(name, tabName));
}

void MainWindow::showVideoStatusMessage(const QString& text) {
    QLabel* video = ui.label_video;
    if (video == nullptr) return;
    // updateThemeStyle() checks this flag to decide whether the message needs its colour set again
    // after a theme switch.
    videoStatusVisible = true;
    if (glViewContainer != nullptr) glViewContainer->hide();
    if (videoAspectMat != nullptr) videoAspectMat->hide();
    // The mat's edge line would stand alone over the message.
    if (videoEdgeLine != nullptr) videoEdgeLine->hide();
    video->setAlignment(Qt::AlignCenter);
    video->setTextFormat(Qt::PlainText);
    video->setText(text);
    styleVideoStatusMessage();
    video->show();
}

void MainWindow::styleVideoStatusMessage() {
    if (ui.label_video == nullptr) return;
    // Picks the text colour from isDarkTheme, so the theme update must set that member first.
    ui.label_video->setStyleSheet(
        QStringLiteral(
            "QLabel#label_video {color: %1;font-size: 20px;font-weight: 600;padding: 24px;}")
            .arg(isDarkTheme ? QStringLiteral("#F2F4F6") : QStringLiteral("#1F2328")));
}

// Clears the text and its style, but does not bring back glViewContainer or videoEdgeLine, which
// showVideoStatusMessage() hid.
void MainWindow::hideVideoStatusMessage() {
    videoStatusVisible = false;
    if (QLabel* video = ui.label_video) {
        video->clear();
        video->setStyleSheet(QString());
        video->setAlignment(Qt::AlignCenter);
        video->show();
    }
    if (ui.label_clip_version != nullptr) ui.label_clip_version->clear();
    updateStatusDisplays();
    if (videoAspectMat != nullptr) videoAspectMat->show();
    // Has to come last: a remaining previewCannotDrawText hides the mat again and sets
    // videoStatusVisible back to true.
    if (!previewCannotDrawText.isEmpty()) showVideoStatusMessage(previewCannotDrawText);
}

}  // namespace quorvex::app::ui
