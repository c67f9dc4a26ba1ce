// Mounts that a program a test starts sees in a mount namespace of its own (unshare -m) and the
// rest of the machine does not. Making one needs root, or a system that lets users have
// namespaces; a test skips where it is refused.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

namespace quorvex::test {

struct OwnMountProbe {
    bool works = false;
    bool refused = false;  // not permitted here: a reason to skip, not a failure
    std::string why;       // what the system said, when it does not work
};

// Tries mount(8) with mountArgs in a namespace of its own, which goes with it.
inline OwnMountProbe probeOwnMountNamespace(const QStringList& mountArgs) {
    QProcess probe;
    probe.start(QStringLiteral("unshare"),
                QStringList{QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                            QStringLiteral("mount")} +
                    mountArgs);
    OwnMountProbe result;
    if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
        result.works = true;
        return result;
    }
    const QString why = probe.error() == QProcess::FailedToStart
                            ? probe.errorString()
                            : QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
    result.refused = why.contains(QStringLiteral("not permitted")) || why.contains(QStringLiteral("superuser")) ||
                     why.contains(QStringLiteral("ermission denied"));
    result.why = why.toStdString();
    return result;
}

}  // namespace quorvex::test
