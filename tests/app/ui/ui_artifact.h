// Where a UI test keeps a screenshot for a look: the build's artifacts/ui folder, which the test
// target names in QUORVEX_UI_ARTIFACT_DIR.
#pragma once

#ifdef QUORVEX_UI_ARTIFACT_DIR
#include <QDir>
#include <QString>

namespace quorvex::test {

inline QString uiArtifact(const QString& name) {
    QDir().mkpath(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR));
    return QDir(QStringLiteral(QUORVEX_UI_ARTIFACT_DIR)).filePath(name);
}

}  // namespace quorvex::test
#endif
