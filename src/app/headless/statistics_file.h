// Where the render's statistics go. A regular file, or a name nothing has yet, is written beside
// its name and takes that name only once the image is saved, so a failed render leaves none, whole
// or in part. Anything else the name reaches (a device, a FIFO, a pipe, /dev/stdout) is opened and
// written in place and never replaced; its bytes too go in only once the image is saved, so a
// failed render writes nothing into it.
#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <string>

namespace quorvex::app {

// Whether an output the user names is written in place rather than beside its name: something is
// there that is not a regular file, or the name is one the system gives a device or an open
// descriptor (under /dev or /proc): /dev/stdout redirected to a file reaches the very file the
// shell opened for the program, which must not be swapped for another.
bool WritesInPlace(const std::string& path);

class StatisticsFile {
public:
    explicit StatisticsFile(const QString& path);
    ~StatisticsFile();
    StatisticsFile(const StatisticsFile&) = delete;
    StatisticsFile& operator=(const StatisticsFile&) = delete;

    // Opens the output; a FIFO waits here for its reader. False with errorString().
    [[nodiscard]] bool open();
    bool isOpen() const;
    // Takes the statistics; a file written beside its name holds them on disk after this.
    [[nodiscard]] bool stage(const QByteArray& bytes);
    // The statistics take their place: the file gets its name, or the bytes go in. False with
    // errorString().
    [[nodiscard]] bool commit();
    QString errorString() const;

private:
    QString path_;
    bool inPlace_ = false;
    QSaveFile beside_;
    int descriptor_ = -1;  // in place
    QByteArray pending_;   // in place: written at commit
    QString error_;        // in place
};

}  // namespace quorvex::app
