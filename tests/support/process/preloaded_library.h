// A library preloaded (LD_PRELOAD) into a program a test starts, to make its calls fail or wait at
// the moment a test needs.
#pragma once

#include <QLatin1Char>
#include <QProcessEnvironment>
#include <QString>

namespace quorvex::test {

// Preloads library into the program env starts. In a sanitizer build the program refuses to start
// unless AddressSanitizer's runtime is the first library loaded; the preloaded library does not use
// that runtime, so its place does not matter and the check is switched off.
inline void preloadLibrary(QProcessEnvironment& env, const QString& library) {
    env.insert(QStringLiteral("LD_PRELOAD"), library);
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));
}

}  // namespace quorvex::test
