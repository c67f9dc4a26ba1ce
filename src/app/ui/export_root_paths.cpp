/*
 * Works out the default export folder and reads or stores the remembered one. The default is
 * computed afresh on each call from the platform's standard folders, and the other functions
 * compare against it or fall back to it. Paths are compared after cleanPath(), as text, so links
 * are not resolved.
 */
#include "app/ui/export_root_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace quorvex::app::ui {
namespace {

constexpr const char* kLastExportDirKey = "lastExportDir";
constexpr const char* kLastExportDirUserSelectedKey = "lastExportDirUserSelected";
constexpr const char* kExportFolderName = "QUORVEX-Export";

QString standardBaseOrHome(QStandardPaths::StandardLocation location) {
    const QString base = QStandardPaths::writableLocation(location);
    return base.isEmpty() ? QDir::homePath() : base;
}

}  // namespace

QString ExportRootPathForFolderName(QStandardPaths::StandardLocation location,
                                    const QString& folderName) {
    return QDir(standardBaseOrHome(location)).filePath(folderName);
}

QString DefaultExportRootPath() {
    const QString folderName = QString::fromLatin1(kExportFolderName);
    const QString moviesBase = standardBaseOrHome(QStandardPaths::MoviesLocation);
    // A Movies location equal to the home folder means there is no real Movies folder, so
    // Downloads is used.
    if (QDir::cleanPath(moviesBase) == QDir::cleanPath(QDir::homePath()))
        return ExportRootPathForFolderName(QStandardPaths::DownloadLocation, folderName);
    return ExportRootPathForFolderName(QStandardPaths::MoviesLocation, folderName);
}

bool MakeDefaultExportRootIfMissing(const QString& path) {
    if (path.trimmed().isEmpty()) return false;
    const QString root = DefaultExportRootPath();
    // Cleaning makes a trailing slash or doubled separator irrelevant to the match.
    if (QDir::cleanPath(path.trimmed()) != QDir::cleanPath(root)) return false;
    // If a plain file has the folder's name, isDir() is false and mkpath() fails, giving false.
    return QFileInfo(root).isDir() || QDir().mkpath(root);
}

QString LoadExportRootPath(const QSettings& settings, bool* authExpired) {
    if (authExpired != nullptr) *authExpired = false;
    const QString saved = settings.value(kLastExportDirKey, QString()).toString();
    if (saved.isEmpty()) return DefaultExportRootPath();
    const bool userSelected = settings.value(kLastExportDirUserSelectedKey, false).toBool();
    // A root the user picked skips this, so even the home folder is kept when chosen on purpose.
    if (!userSelected) {
        const QString cleaned = QDir::cleanPath(saved);
        const QString olderDownloadsDefault = ExportRootPathForFolderName(
            QStandardPaths::DownloadLocation, QString::fromLatin1(kExportFolderName));
        if (cleaned == QDir::cleanPath(QDir::homePath()) ||
            cleaned == QDir::cleanPath(olderDownloadsDefault))
            return DefaultExportRootPath();
    }
    return saved;
}

bool SaveUserSelectedExportRootPath(QSettings& settings, const QString& path,
                                    const QByteArray& /*bookmark*/) {
    settings.setValue(kLastExportDirKey, path);
    settings.setValue(kLastExportDirUserSelectedKey, true);
    // Writes now, so that status() below covers this change.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace quorvex::app::ui
