/*
 * Reads shader sources from the Qt resources and pairs each with its file name, in the order the
 * ISP should try them.
 */
#include "app/platform/shader_resources.h"

#include <QFile>

namespace quorvex::app {

std::string shaderResourceText(const QString& name) {
    QFile file(QStringLiteral(":/shaders/") + name);
    // Text mode turns CRLF line ends into plain newlines.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(file.readAll()).toStdString();
}

std::vector<std::pair<std::string, std::string>> ispShaderCandidates(bool amazeFirst) {
    const char* first = amazeFirst ? "isp_amaze.frag" : "isp_adaptive_3x3.frag";
    const char* second = amazeFirst ? "isp_adaptive_3x3.frag" : "isp_amaze.frag";
    // There are three entries in either order; a shader that cannot be read keeps its place with
    // empty text.
    return {
        {first, shaderResourceText(QString::fromLatin1(first))},
        {second, shaderResourceText(QString::fromLatin1(second))},
        {"display.frag", shaderResourceText(QStringLiteral("display.frag"))},
    };
}

}  // namespace quorvex::app
