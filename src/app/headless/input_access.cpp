#include "app/headless/input_access.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace quorvex::app {

QString inputAccessProblem(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) return {};
    if (errno == ENOENT) return QStringLiteral("not found");
    QString reason = QString::fromLocal8Bit(std::strerror(errno));
    if (!reason.isEmpty()) reason[0] = reason[0].toLower();
    return reason;
}

}  // namespace quorvex::app
