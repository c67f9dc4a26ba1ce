// The real program run from outside with its test hook (QUORVEX_TEST_HOOK): on a home folder of
// its own, the hook's socket in a runtime folder (keep its path short: local socket paths are
// limited to 108 bytes). Used by the workflow tour and by the benchmarks that drive the window.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "tests/support/process/preloaded_library.h"

namespace quorvex::test {

class HookedProgram {
public:
    HookedProgram(const std::filesystem::path& home, const std::filesystem::path& runtime, const QString& appearance,
                  const QString& program = QStringLiteral(QUORVEX_PROGRAM_PATH))
        : home_(home), runtime_(runtime), appearance_(appearance), program_(program) {}
    ~HookedProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    HookedProgram(const HookedProgram&) = delete;
    HookedProgram& operator=(const HookedProgram&) = delete;

    // A variable of the program's environment beside those environment() sets (the rules of a
    // preloaded library).
    void setEnvironmentVariable(const QString& name, const QString& value) { extra_.insert(name, value); }
    // A library preloaded into the program (preloaded_library.h).
    void setPreloadedLibrary(const QString& library) { preloaded_ = library; }

    // What the program prints goes to this file instead of being kept for output(): a long run
    // would otherwise fill the pipe nobody reads and stop the program.
    void setOutputFile(const std::filesystem::path& file) { outputFile_ = file; }
    // The folder relative file names on the command line are read against (default: the test's).
    void setWorkingDirectory(const std::filesystem::path& folder) { workingDirectory_ = folder; }

    // The program's environment without the hook: the private home, runtime folder and user,
    // X11, the appearance; a second launch with it hands its files over to this program.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path(home_));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(home_ / ".config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(home_ / ".local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path(home_ / ".cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(runtime_));
        env.insert(QStringLiteral("USER"), QStringLiteral("quorvex-tour"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QUORVEX_APPEARANCE"), appearance_);
        env.insert(QStringLiteral("QUORVEX_LOG_FILE"), path(home_ / "quorvex.log"));
        env.insert(QStringLiteral("QUORVEX_CRASH_DUMP_DIR"), path(home_ / "crashes"));
        return env;
    }

    // The hook's socket in the runtime folder (default "hook"): a second program started on the
    // same runtime folder needs one of its own.
    void setHookName(const QString& name) { hookName_ = name; }

    // Starts the program with files and waits until its hook has connected.
    bool start(const QStringList& files) { return launch(files) && connectHook(); }

    // Starts the program without waiting for its hook (which connects once its window shows).
    bool launch(const QStringList& files) {
        const QString hookPath = path(runtime_ / hookName_.toStdString());
        QLocalServer::removeServer(hookPath);
        if (!server_.listen(hookPath)) return false;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QUORVEX_TEST_HOOK"), hookPath);
        env.insert(extra_);
        if (!preloaded_.isEmpty()) preloadLibrary(env, preloaded_);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        if (!outputFile_.empty()) process_.setStandardOutputFile(path(outputFile_));
        if (!workingDirectory_.empty()) process_.setWorkingDirectory(path(workingDirectory_));
        process_.start(program_, files);
        return process_.waitForStarted(10000);
    }

    // Waits until the started program's hook has connected; false when the program ends first or
    // after timeoutMs.
    bool connectHook(int timeoutMs = 30000) {
        QElapsedTimer timer;
        timer.start();
        while (!server_.hasPendingConnections() && timer.elapsed() < timeoutMs) {
            if (server_.waitForNewConnection(100)) break;
            // The process's end is only seen when asked for.
            if (process_.state() != QProcess::Running || process_.waitForFinished(0)) break;
        }
        hook_.reset(server_.nextPendingConnection());
        return hook_ != nullptr;
    }

    QJsonObject ask(const QString& command) {
        if (hook_ == nullptr) return {};
        hook_->write(command.toUtf8() + '\n');
        hook_->flush();
        QElapsedTimer timer;
        timer.start();
        while (!hook_->canReadLine() && timer.elapsed() < 30000 && hook_->state() == QLocalSocket::ConnectedState)
            hook_->waitForReadyRead(100);
        if (!hook_->canReadLine()) return {};
        return QJsonDocument::fromJson(hook_->readLine()).object();
    }

    // Polls until done holds; false after timeoutMs.
    bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs || process_.state() != QProcess::Running) return false;
            QThread::msleep(50);
        }
        return true;
    }

    // Closes the window as a window manager would and waits for the program to end.
    int quit() {
        ask(QStringLiteral("close"));
        return waitForEnd();
    }

    // Sends a signal to the program, as a logout, a service manager or Ctrl-C in its terminal
    // would.
    bool signal(int number) {
        const qint64 id = pid();
        return id > 0 && ::kill(static_cast<pid_t>(id), number) == 0;
    }

    // The exit code once the program has ended by itself; -1 when it crashed, was killed or is
    // still running after timeoutMs.
    int waitForEnd(int timeoutMs = 30000) {
        server_.close();
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(timeoutMs)) return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

    QByteArray output() { return process_.readAll(); }
    qint64 pid() const { return process_.processId(); }

private:
    static QString path(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

    std::filesystem::path home_;
    std::filesystem::path runtime_;
    QString appearance_;
    QString program_;
    std::filesystem::path outputFile_;
    std::filesystem::path workingDirectory_;
    QProcessEnvironment extra_;
    QString preloaded_;
    QString hookName_ = QStringLiteral("hook");
    QProcess process_;
    QLocalServer server_;
    std::unique_ptr<QLocalSocket> hook_;
};

}  // namespace quorvex::test
