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

// Mean luma (0 to 255) of the first frame ffmpeg decodes from a video; negative when it decodes
// nothing.
inline double meanLumaOfFirstFrame(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-frames:v"),
                  QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("gray"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) return -1.0;
    const QByteArray pixels = ffmpeg.readAllStandardOutput();
    if (pixels.isEmpty()) return -1.0;
    double sum = 0.0;
    for (const char pixel : pixels) sum += static_cast<unsigned char>(pixel);
    return sum / pixels.size();
}

}  // namespace quorvex::test
