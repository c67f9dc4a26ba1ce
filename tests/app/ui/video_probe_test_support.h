// What ffprobe reads from a written video, for tests that check exports end to end.
#pragma once

#include <QProcess>
#include <QString>

namespace quorvex::test {

// key=value lines ffprobe prints for the first video stream, counting its frames; empty when
// ffprobe does not finish.
inline QString probeVideo(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
         QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=codec_name,width,height,nb_read_frames"), QStringLiteral("-of"),
         QStringLiteral("default=noprint_wrappers=1"), path});
    if (!ffprobe.waitForFinished(30000)) return QString();
    return QString::fromUtf8(ffprobe.readAllStandardOutput());
}

}  // namespace quorvex::test
