// The program's environment with the fault library preloaded (export_fault_preload.cpp) and the
// faults given, each a variable of that library and its "<errno>:<text>" rule.
#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <filesystem>
#include <utility>
#include <vector>

#include "tests/main/program_runner.h"

namespace quorvex::test {

inline QProcessEnvironment faultEnvironment(const std::filesystem::path& logs,
                                            const std::vector<std::pair<QString, QString>>& faults) {
    QProcessEnvironment env = programEnvironment(logs);
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUORVEX_FAULT_PRELOAD));
    // A sanitizer runtime wants to be first; the preloaded library does not use it.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));
    env.insert(QStringLiteral("QUORVEX_DNG_VADO_PREVIEW"), QStringLiteral("0"));  // quicker; no GL
    for (const auto& [name, value] : faults) env.insert(name, value);
    return env;
}

}  // namespace quorvex::test
