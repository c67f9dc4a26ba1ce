// Runs the real program binary (QUORVEX_PROGRAM_PATH) for end-to-end tests: each run gets its own
// log file and, for headless runs, no X display, so runs never share state.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quorvex::test {

struct ProgramResult {
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
    std::string log;  // the run's log file
    std::string logPath;
};

// A private environment: no display, its own log file in folder, optional extra variables.
inline QProcessEnvironment programEnvironment(const std::filesystem::path& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QUORVEX_LOG_FILE"), QString::fromStdString((folder / "quorvex.log").string()));
    env.insert(QStringLiteral("QUORVEX_CRASH_DUMP_DIR"), QString::fromStdString((folder / "crashes").string()));
    return env;
}

inline void startProgram(QProcess& program, const QStringList& args, const std::filesystem::path& folder,
                         const QProcessEnvironment& env) {
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(folder.string()));
    program.start(QStringLiteral(QUORVEX_PROGRAM_PATH), args);
}

// Waits for a started run and collects what it left.
inline ProgramResult finishProgram(QProcess& program, const QProcessEnvironment& env, int timeoutMs) {
    ProgramResult result;
    if (!program.waitForStarted(10000)) return result;
    result.finished = program.waitForFinished(timeoutMs);
    if (!result.finished) {
        program.kill();
        program.waitForFinished(5000);
    }
    result.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    result.out = program.readAllStandardOutput();
    result.err = program.readAllStandardError();
    result.logPath = env.value(QStringLiteral("QUORVEX_LOG_FILE")).toStdString();
    result.log = readFileBytes(result.logPath);
    return result;
}

inline ProgramResult runProgram(const QStringList& args, const std::filesystem::path& folder,
                                QProcessEnvironment env = {}, int timeoutMs = 120000) {
    if (env.isEmpty()) env = programEnvironment(folder);
    QProcess program;
    startProgram(program, args, folder, env);
    return finishProgram(program, env, timeoutMs);
}

// A shell script in folder that runs the program with arguments as bytes, which need not be UTF-8
// as a file's name need not be (QProcess passes every argument as UTF-8, a byte that is not as
// U+FFFD), followed by the script's own arguments. It ends in the program (exec), so the process
// and its exit code are the program's.
inline std::filesystem::path byteArgumentsScript(const TempDir& folder, const std::vector<std::string>& args) {
    std::string script = "#!/bin/sh\nexec '" QUORVEX_PROGRAM_PATH "'";
    for (const std::string& arg : args) {
        std::string quoted;
        for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        script += " '" + quoted + "'";
    }
    const std::filesystem::path path = folder.writeFile("run.sh", script + " \"$@\"\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    return path;
}

// Starts the program with arguments as bytes (byteArgumentsScript, in scriptFolder, which must
// outlive the start).
inline void startProgramWithByteArguments(QProcess& program, const TempDir& scriptFolder,
                                          const std::vector<std::string>& args, const std::filesystem::path& folder,
                                          const QProcessEnvironment& env) {
    const std::filesystem::path scriptPath = byteArgumentsScript(scriptFolder, args);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(folder.string()));
    program.start(QStringLiteral("/bin/sh"), {QString::fromStdString(scriptPath.string())});
}

// Runs the program with arguments as bytes (byteArgumentsScript, in its own temporary folder).
inline ProgramResult runProgramWithByteArguments(const std::vector<std::string>& args,
                                                 const std::filesystem::path& folder, QProcessEnvironment env = {},
                                                 int timeoutMs = 120000) {
    if (env.isEmpty()) env = programEnvironment(folder);
    const TempDir scriptFolder;
    QProcess program;
    startProgramWithByteArguments(program, scriptFolder, args, folder, env);
    return finishProgram(program, env, timeoutMs);
}

// Runs the program once per argument list, a few runs at a time; run i works in folders[i] (its
// working folder, where its log file goes too). The results in the order of the lists.
inline std::vector<ProgramResult> runPrograms(const std::vector<QStringList>& runs,
                                              const std::vector<std::filesystem::path>& folders,
                                              size_t atOnce = 4, int timeoutMs = 120000) {
    std::vector<ProgramResult> results;
    for (size_t first = 0; first < runs.size(); first += atOnce) {
        const size_t end = std::min(first + atOnce, runs.size());
        std::vector<std::unique_ptr<QProcess>> programs;
        std::vector<QProcessEnvironment> envs;
        for (size_t i = first; i < end; ++i) {
            envs.push_back(programEnvironment(folders[i]));
            programs.push_back(std::make_unique<QProcess>());
            startProgram(*programs.back(), runs[i], folders[i], envs.back());
        }
        for (size_t i = 0; i < programs.size(); ++i) {
            results.push_back(finishProgram(*programs[i], envs[i], timeoutMs));
        }
    }
    return results;
}

// A private runtime folder for local sockets (the single-instance one, a test's own). Socket paths are short (108 bytes):
// the folder sits directly under /tmp. Empty when it could not be made.
struct RuntimeFolder {
    std::filesystem::path path;
    RuntimeFolder() {
        char name[] = "/tmp/quorvex-rt-XXXXXX";
        if (::mkdtemp(name) != nullptr) path = name;
    }
    ~RuntimeFolder() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
};

inline QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The crash reports (pending or completed) in a crash database folder; the metadata.txt that
// crash reporting writes when it starts is none.
inline std::vector<std::filesystem::path> crashReportsIn(const std::filesystem::path& database) {
    std::vector<std::filesystem::path> reports;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(database, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && it->path() != database / "metadata.txt") reports.push_back(it->path());
    }
    return reports;
}

// The regular files under root, at any depth; also while a run still changes the tree.
inline std::vector<std::filesystem::path> filesUnder(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError)) files.push_back(it->path());
    }
    return files;
}

// Fields of a video's first stream as ffprobe reads them, joined by "x": "codec_name" gives
// "h264", "width,height" gives "320x180".
inline std::string ffprobeVideoStream(const std::filesystem::path& file, const char* entries) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                 QStringLiteral("-show_entries"), QStringLiteral("stream=") + QLatin1String(entries),
                 QStringLiteral("-of"), QStringLiteral("csv=s=x:p=0"), qpath(file)});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) return "ffprobe failed";
    return probe.readAllStandardOutput().trimmed().toStdString();
}

}  // namespace quorvex::test
