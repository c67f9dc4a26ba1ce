// Runs a list of export jobs one after the other on a worker thread of its own: each job is
// checked, given its output paths, probed and checked against the disk, then handed to the
// video, CinemaDNG or trimmed-clip exporter. Progress, targets, errors and completion come back
// as signals emitted on the worker thread. Start, pause, resume and cancel through the slots.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/export/export_item.h"
#include "app/export/output_naming.h"
#include "app/export/run_cancel.h"
#include "app/manager/exporter_set.h"
#include "app/manager/paused_time.h"
#include "core/raw/bad_pixel_correction_params.h"
#include "core/raw/raw_post_processor.h"

namespace quorvex::core {
class PlayerEngine;
}

class ExportQueueModel;

namespace quorvex::app {
struct ExportRunState;
struct PreparedExportJob;
}  // namespace quorvex::app

class ExportManager : public QObject {
    Q_OBJECT

public:
    ExportManager(std::shared_ptr<quorvex::core::PlayerEngine> engine, QObject* parent = nullptr);
    // Cancels and joins a running worker.
    ~ExportManager() override;

    void SetOutPath(const QString& path, bool batch, int option);
    void SetExportItems(const std::vector<ExportItem>& items);
    void AddExportItem(const ExportItem& item);
    void SetQueueModel(ExportQueueModel* model);
    void setRawPostProcessor(std::shared_ptr<quorvex::core::RawPostProcessor> processor);
    void joinWorkerIfNeeded();

    // The exporters jobs are handed to; the real ones unless replaced before a run.
    void setExporters(quorvex::app::ExporterSet exporters);

    // Rows that are not video lose their speed, rate, fit and size settings; a missing planned
    // weight is filled in.
    static ExportItem NormalizeExportItem(const ExportItem& item);

    bool isRunning() const { return running.load(); }
    bool isPaused() const { return paused.load(); }
    // As cancel(). The job whose output was already whole when the cancel came: it is still
    // finished and named, and the jobs after it are not run. -1 when none was.
    int cancelRun();

    quorvex::core::BadPixelCorrectionParams badPixelParams;
    int32_t exportWidth = 0;
    int32_t exportHeight = 0;
    // How trimmed-clip jobs count the clip's frames (the exporter's countMode): the command line
    // chooses; the window keeps 0, the default.
    int32_t qvxcCountMode = 0;

signals:
    void SendSaveSig(int nValue, QString label, int elapsedSec, int remainSec);
    void SendSaveAllSig(int nValue, int fileIndex, int elapsedSec, int remainSec);
    void SendFileCompleted(int fileIndex, bool success);
    void SendExportTarget(int fileIndex, QString outdir);
    void SendExportError(int fileIndex, QString errorMsg);
    void SendExportFinished();

public slots:
    void startPause();
    void cancel();
    void deleteWhenFinished(bool cancelFirst = true);

private slots:
    // Posted by the thread that joined a let-go run; deletes the manager on its own thread.
    void deleteOnceLetGo();

private:
    // One run's cancel. A cancel sets the flag of the newest run; a run started after it gets a
    // fresh one, so a cancelled run still ending keeps seeing its own.
    using CancelFlag = std::shared_ptr<quorvex::app::RunCancel>;

    void workerEntry(const CancelFlag& cancelFlag);
    void runExport(const CancelFlag& cancelFlag);
    void failJob(quorvex::app::ExportRunState& run, const ExportItem& item, int fileIndex,
                 const QString& message);
    // Prepared job up to its announced target; then the exporter, its verdict and the reports.
    void dispatchJob(quorvex::app::ExportRunState& run, quorvex::app::PreparedExportJob& job);
    void handleJobException(quorvex::app::ExportRunState& run,
                            const quorvex::app::PreparedExportJob& job);
    // Whole seconds spent on the current job, its pauses left out.
    int jobSeconds(const quorvex::app::ExportRunState& run) const;
    void emitFileProgress(int percent, const std::string& label, int elapsedSec, int remainSec);
    void emitOverallProgress(int percent, int fileIndex, int elapsedSec, int remainSec);

    std::shared_ptr<quorvex::core::PlayerEngine> engine;
    QString outPath;
    bool batchExport = false;
    int32_t outPathOption = 0;
    std::atomic<bool> running{false};
    // The newest run's worker; it joins the worker of the run before it before it starts, so the
    // owner's thread never waits for a run that is still ending.
    std::thread worker;
    std::mutex workerMutex;
    std::mutex runMutex;        // guards cancelRequested and the end of a run's `running`
    CancelFlag cancelRequested;  // the newest run's flag (null before the first run)
    std::atomic<bool> paused{false};
    std::mutex pauseMutex;
    std::condition_variable pauseCv;
    // Written with `paused` by the owner's thread; read by the worker for the jobs' own times.
    quorvex::app::PausedTime pausedTime;
    std::vector<ExportItem> items;
    std::mutex itemsMutex;
    ExportQueueModel* queueModel = nullptr;
    std::shared_ptr<quorvex::core::RawPostProcessor> rawPostProcessor;
    quorvex::app::ExporterSet exporters;
};
