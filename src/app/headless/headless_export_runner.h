// The headless export: every input clip becomes one export job with the same format and image
// settings, run by an export manager of its own. Progress and results are log lines; the Qt
// event loop ends with 0 when every file succeeded and 2 when anything failed or the run ended
// early.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/export/export_item.h"
#include "app/headless/headless_export_options.h"

class ExportManager;

namespace quorvex::app {

// A job that did not export, for the one line per failed job a failed run writes to standard
// error. clip is the input as given; empty for an error of the whole run.
struct HeadlessJobFailure {
    QString clip;
    QString error;
};

class HeadlessExportRunner : public QObject {
    Q_OBJECT
public:
    explicit HeadlessExportRunner(const HeadlessExportOptions& options, QObject* parent = nullptr);
    ~HeadlessExportRunner() override;

    // Validates the options and builds the jobs and the manager. False with one message in error;
    // a message about one input leaves the input out, refusedInput names it.
    bool prepare(QString& error);
    // Starts the manager's worker (called from a zero-delay timer after prepare).
    void start();
    // Ends the run once: deletes the manager and asks the application to exit with code.
    void finish(int32_t code);
    // SIGINT or SIGTERM: the run is cancelled as the Cancel button does (it stops at the next
    // frame, or while it sets up before its next set-up step, and removes its temporary files)
    // and ends with 2; what says why ("interrupted by SIGINT") becomes the run's failure line. An
    // output already whole when the signal came is finished and named first; when it was the
    // run's last, nothing was cancelled: the run ends as its jobs did (0 when all succeeded) and
    // only says the signal came as it was finished.
    void interrupt(const QString& what);

    // The export-format row of a format text ("dng", "h264", "prores-hq", ...); -1 for none.
    static int codecIndexFromFormat(const QString& format);
    // Whether the row can be exported on this machine; false with the message in error.
    bool validateRuntimeFormatSupport(int index, QString& error) const;
    // Fills item from one input clip; false with the message in error (which leaves the input
    // out: "not found", "Input is not a supported RAW source", ...).
    bool buildExportItem(const std::string& input, ExportItem& item, QString& error) const;
    void printProgressLine(const QString& text);

    const std::vector<ExportItem>& exportItems() const { return items; }
    // Null before prepare and after finish.
    ExportManager* exportManager() const { return manager; }
    int32_t currentExitCode() const { return exitCode; }
    // The jobs that failed so far, in the order they ended.
    const std::vector<HeadlessJobFailure>& jobFailures() const { return failures; }
    // What prepare has to tell although nothing failed ("note: export size 3x3 becomes 4x2 ...").
    const std::vector<QString>& notices() const { return notes; }
    // The input (as given) that prepare refused; empty when its refusal is not about one input.
    const QString& refusedInput() const { return refusedClip; }
    // What the run says of the output a signal let finish ("interrupted by SIGTERM while the last
    // output was being finished; it is complete as <path>"); empty when there is none.
    const QString& finishedAtSignal() const { return finishedAtSignalText; }

private:
    void onExportTarget(int fileIndex, const QString& outdir);
    void onFileProgress(int percent, const QString& label, int elapsedSec, int remainSec);
    void onOverallProgress(int percent, int fileIndex, int elapsedSec, int remainSec);
    void onExportError(int fileIndex, const QString& message);
    void onFileCompleted(int fileIndex, bool success);
    void onExportFinished();
    QString clipOf(int fileIndex) const;

    HeadlessExportOptions options;
    ExportManager* manager = nullptr;  // child of this runner from prepare until finish
    std::vector<ExportItem> items;
    int32_t completedFiles = 0;
    int32_t exitCode = 0;
    int32_t lastFilePercent = -1;
    int32_t lastAllPercent = -1;
    QElapsedTimer fpsTimer;
    int32_t fpsFrameMark = -1;
    bool finished = false;
    std::map<int, QString> firstErrors;  // by file index
    std::set<int> endedFiles;
    std::vector<HeadlessJobFailure> failures;
    std::vector<QString> notes;
    QString refusedClip;
    bool started = false;
    QString interruption;  // set by interrupt
    int wholeAtSignal = -1;  // the file whose output was whole when the signal came, or -1
    std::map<int, QString> targets;  // the output each file announced last, by file index
    std::set<int> succeededFiles;
    QString finishedAtSignalText;
};

}  // namespace quorvex::app
