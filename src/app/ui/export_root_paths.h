// Where exports go by default, and the export root the user picked last, kept in the Qt
// settings under "lastExportDir" and "lastExportDirUserSelected". Nothing here checks that a
// folder can be written; the callers do. Only the program's own default folder is ever made.
#pragma once

#include <QByteArray>
#include <QStandardPaths>
#include <QString>

class QSettings;

namespace quorvex::app::ui {

// The folder name inside the standard location (the home folder when the location is unknown).
QString ExportRootPathForFolderName(QStandardPaths::StandardLocation location,
                                    const QString& folderName);

// "QUORVEX-Export" in the Movies folder, or in Downloads when the Movies folder is unknown or
// is the home folder itself.
QString DefaultExportRootPath();

// Makes the default export folder (and the folders above it) when path names it and it is
// missing: on a fresh home it does not exist until the first export. Any other path is left
// alone: a folder the user chose that is gone (an unplugged drive) is never made in its place.
// True when path is the default folder and it exists now.
bool MakeDefaultExportRootIfMissing(const QString& path);

// The remembered root exactly as stored; the default when nothing is stored, or when an
// automatic root of an older version (the home folder, or "QUORVEX-Export" in Downloads) was
// stored without the user having picked it. *authExpired, when given, is set to false: no folder
// access expires here. Nothing is written.
QString LoadExportRootPath(const QSettings& settings, bool* authExpired);

// Stores the path as the user's choice and syncs; true when the settings report no error. The
// bookmark is accepted for callers on platforms with folder access grants and not stored.
bool SaveUserSelectedExportRootPath(QSettings& settings, const QString& path,
                                    const QByteArray& bookmark);

}  // namespace quorvex::app::ui
