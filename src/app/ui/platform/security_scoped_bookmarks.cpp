/*
 * Builds real bookmark keys, while saving, choosing and resolving bookmarks report failure or hand
 * back empty results. A SecurityScopedAccess built from a path owns a Record left at its defaults;
 * a default-constructed one owns none. Its getters give the same answers in both cases, so callers
 * need not tell them apart.
 */
#include "app/ui/platform/security_scoped_bookmarks.h"

#include <QCryptographicHash>

namespace quorvex::app::ui {
namespace {

QString keyFor(const char* prefix, const QString& path) {
    if (path.isEmpty()) return QString();
    const QByteArray hash =
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
    // The hash is 64 hex digits whatever the path's length, and the prefix keeps the import and
    // export keys of one path distinct.
    return QLatin1String(prefix) + QString::fromLatin1(hash);
}

}  // namespace

// The path is not kept: there is no access to keep alive.
struct SecurityScopedAccess::Record {
    QString path;
    bool valid = false;
    bool stale = false;
};

QString SecurityScopedBookmarkKeyForPath(const QString& path) {
    return keyFor("masBookmarks/importFiles/", path);
}

QString SecurityScopedExportBookmarkKeyForPath(const QString& path) {
    return keyFor("masBookmarks/exportDirectories/", path);
}

bool SaveSecurityScopedBookmarkData(const QString&, const QByteArray&) { return false; }

bool SaveSecurityScopedBookmarkForPath(const QString&, const QString&) { return false; }

bool ChooseSecurityScopedDirectory(unsigned long long, const QString&, const QString&,
                                   QString* outPath, QByteArray* outBookmark) {
    // Either output may be null; one that is given loses its earlier value even though the result
    // is false.
    if (outPath != nullptr) outPath->clear();
    if (outBookmark != nullptr) outBookmark->clear();
    return false;
}

QString ResolveSecurityScopedBookmarkPath(const QString&, bool* stale) {
    if (stale != nullptr) *stale = false;
    return QString();
}

SecurityScopedAccess::SecurityScopedAccess() = default;

SecurityScopedAccess::SecurityScopedAccess(const QString&) : record(std::make_unique<Record>()) {}

// Defined here, where Record is a complete type, as std::unique_ptr needs for deleting it.
SecurityScopedAccess::~SecurityScopedAccess() = default;

SecurityScopedAccess::SecurityScopedAccess(SecurityScopedAccess&& other) noexcept = default;

SecurityScopedAccess& SecurityScopedAccess::operator=(SecurityScopedAccess&& other) noexcept =
    default;

// The record is null after default construction and after a move, so it is tested first.
bool SecurityScopedAccess::isValid() const { return record && record->valid; }

bool SecurityScopedAccess::isStale() const { return record && record->stale; }

QString SecurityScopedAccess::path() const { return record ? record->path : QString(); }

SecurityScopedAccess CreateInputFileSecurityScopedAccess(const QString&) {
    return SecurityScopedAccess();
}

}  // namespace quorvex::app::ui
