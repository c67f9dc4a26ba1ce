// File-access bookmarks of sandboxed platforms. Nothing here needs them: the helpers store and
// grant nothing, and exist so callers read the same everywhere.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace quorvex::app::ui {

// "masBookmarks/importFiles/<sha-256 hex of the UTF-8 path>"; a null string for an empty path.
QString SecurityScopedBookmarkKeyForPath(const QString& path);
// "masBookmarks/exportDirectories/<sha-256 hex of the UTF-8 path>"; null for an empty path.
QString SecurityScopedExportBookmarkKeyForPath(const QString& path);
bool SaveSecurityScopedBookmarkData(const QString& path, const QByteArray& bookmark);
bool SaveSecurityScopedBookmarkForPath(const QString& path, const QString& key);
// Clears the outputs; no dialog is shown; false.
bool ChooseSecurityScopedDirectory(unsigned long long winId, const QString& title,
                                   const QString& startPath, QString* outPath,
                                   QByteArray* outBookmark);
// An empty path; *stale set to false.
QString ResolveSecurityScopedBookmarkPath(const QString& key, bool* stale);

// Move-only handle on granted access; here it never holds any.
class SecurityScopedAccess {
public:
    SecurityScopedAccess();
    explicit SecurityScopedAccess(const QString& path);
    ~SecurityScopedAccess();
    SecurityScopedAccess(SecurityScopedAccess&& other) noexcept;
    SecurityScopedAccess& operator=(SecurityScopedAccess&& other) noexcept;
    SecurityScopedAccess(const SecurityScopedAccess&) = delete;
    SecurityScopedAccess& operator=(const SecurityScopedAccess&) = delete;

    bool isValid() const;
    bool isStale() const;
    QString path() const;

private:
    struct Record;
    std::unique_ptr<Record> record;
};

SecurityScopedAccess CreateInputFileSecurityScopedAccess(const QString& path);

}  // namespace quorvex::app::ui
