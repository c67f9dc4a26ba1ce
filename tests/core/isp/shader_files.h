// The shader resources read from the source tree (the application reads the same files from its
// Qt resources), for core tests and benchmarks.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quorvex::test {

// Text of resources/shaders/<name>; empty when it cannot be read.
inline std::string shaderFile(const std::string& name) {
    std::ifstream in(std::string(QUORVEX_SHADER_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The candidate list of the exporters and renderers: 3x3 first, AMaZE, then the display shader.
inline std::vector<std::pair<std::string, std::string>> ispCandidates(bool amazeFirst = false) {
    std::vector<std::pair<std::string, std::string>> list = {
        {"isp_adaptive_3x3.frag", shaderFile("isp_adaptive_3x3.frag")},
        {"isp_amaze.frag", shaderFile("isp_amaze.frag")},
        {"display.frag", shaderFile("display.frag")},
    };
    if (amazeFirst) std::swap(list[0], list[1]);
    return list;
}

}  // namespace quorvex::test
