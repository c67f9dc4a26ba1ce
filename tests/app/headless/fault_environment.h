// The program's environment with the fault library preloaded (export_fault_preload.cpp) and the
// faults given, each a variable of that library and its "<errno>:<text>" rule.
#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <filesystem>
#include <utility>
#include <vector>

#include "tests/main/program_runner.h"
#include "tests/support/process/preloaded_library.h"

namespace quorvex::test {

inline QProcessEnvironment faultEnvironment(const std::filesystem::path& logs,
                                            const std::vector<std::pair<QString, QString>>& faults) {
    QProcessEnvironment env = programEnvironment(logs);
    preloadLibrary(env, QStringLiteral(QUORVEX_FAULT_PRELOAD));
    env.insert(QStringLiteral("QUORVEX_DNG_VADO_PREVIEW"), QStringLiteral("0"));  // quicker; no GL
    for (const auto& [name, value] : faults) env.insert(name, value);
    return env;
}

}  // namespace quorvex::test
