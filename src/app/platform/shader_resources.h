// The GLSL sources shipped as Qt resources under ":/shaders/", read as text for the ISP.
#pragma once

#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace quorvex::app {

// The UTF-8 text of ":/shaders/<name>"; empty when the resource cannot be opened.
std::string shaderResourceText(const QString& name);

// The ISP fragment candidates in the order they are tried: the 3x3 shader, AMaZE, then the
// display shader (which the ISP refuses as a development program); with amazeFirst the two ISP
// shaders swap places.
std::vector<std::pair<std::string, std::string>> ispShaderCandidates(bool amazeFirst = false);

}  // namespace quorvex::app
