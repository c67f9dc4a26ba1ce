/*
 * Words a failure from two sources: the system's errno for a path, and the decoder's own report
 * for an open.
 */
#include "app/headless/input_access.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/decoder/decoder_factory.h"

namespace quorvex::app {

QString inputAccessProblem(const std::string& path) {
    struct stat status {};
    // stat follows links, so a dangling link ends as "not found", while a file without read
    // permission passes here.
    if (::stat(path.c_str(), &status) == 0) return {};
    if (errno == ENOENT) return QStringLiteral("not found");
    QString reason = QString::fromLocal8Bit(std::strerror(errno));
    if (!reason.isEmpty()) reason[0] = reason[0].toLower();
    return reason;
}

QString inputOpenFailure(const core::Decoder* decoder) {
    QString failure = QStringLiteral("Failed to open input file");
    const QString reason = QString::fromStdString(core::OpenFailureReason(decoder));
    if (reason.isEmpty()) return failure;
    // An empty reason has already returned, so the brackets always hold text.
    if (core::OpenFoundNoClip(decoder)) return failure + QStringLiteral(": not a QVXC clip (%1)").arg(reason);
    return failure + QStringLiteral(": ") + reason;
}

}  // namespace quorvex::app
