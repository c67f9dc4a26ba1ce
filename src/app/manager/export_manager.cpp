#include "app/manager/export_manager.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "app/export/export_format.h"
#include "app/export/export_queue_model.h"
#include "app/export/exporter_run_contract.h"
#include "core/utils/logger.h"

using quorvex::app::ExporterSet;
using Clock = std::chrono::steady_clock;

namespace {

// Managers let go while their worker still runs are joined by a reaper thread of their own. The
// process waits for those reapers when it exits, so no export thread is still at work while exit
// destroys the logger and the other statics it uses. Constructed at the first let-go, after those
// statics, so it is destroyed before them.
class LetGoRuns {
public:
    static LetGoRuns& instance() {
        static LetGoRuns runs;
        return runs;
    }
    void begin() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++running_;
    }
    // Notified under the lock: the exit's wait cannot return, and destroy both, before this ends.
    void end() {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        ended_.notify_all();
    }
    ~LetGoRuns() {
        std::unique_lock<std::mutex> lock(mutex_);
        ended_.wait(lock, [this] { return running_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int running_ = 0;
};

}  // namespace

ExportManager::ExportManager(std::shared_ptr<quorvex::core::PlayerEngine> engine, QObject* parent)
    : QObject(parent), engine(std::move(engine)), exporters(ExporterSet::Default()) {}

ExportManager::~ExportManager() {
    cancel();
    std::lock_guard<std::mutex> lock(workerMutex);
    if (worker.joinable()) {
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();
        } else {
            worker.join();
        }
    }
}

void ExportManager::SetOutPath(const QString& path, bool batch, int option) {
    outPath = path;
    batchExport = batch;
    outPathOption = option;
}

ExportItem ExportManager::NormalizeExportItem(const ExportItem& source) {
    ExportItem item = source;
    const quorvex::app::ui::ExportFormat* row = quorvex::app::ui::FindExportFormat(item.formatIndex);
    if (row == nullptr || !row->isVideo) {
        item.uiParams.emsubFPS = 0;
        item.uiParams.fFPS = 0.0f;
        item.uiParams.playbackSpeedFactor = 1.0f;
        item.uiParams.playbackMode = 0;
        item.uiParams.playbackOrder = 0;
        item.uiParams.fitRule = 0;
        item.uiParams.outputWidth = 0;
        item.uiParams.outputHeight = 0;
        item.outputWidth = 0;
        item.outputHeight = 0;
    }
    if (item.plannedFrames == 0) item.plannedFrames = quorvex::app::PlannedFrameWeight(item);
    return item;
}

void ExportManager::SetExportItems(const std::vector<ExportItem>& list) {
    std::vector<ExportItem> copy;
    copy.reserve(list.size());
    for (const ExportItem& item : list) copy.push_back(NormalizeExportItem(item));
    if (queueModel != nullptr) {
        queueModel->ReplaceAll(copy);
    } else {
        std::lock_guard<std::mutex> lock(itemsMutex);
        items = std::move(copy);
    }
}

void ExportManager::AddExportItem(const ExportItem& item) {
    ExportItem copy = NormalizeExportItem(item);
    if (queueModel != nullptr) {
        queueModel->AddItem(copy);
    } else {
        std::lock_guard<std::mutex> lock(itemsMutex);
        items.push_back(std::move(copy));
    }
}

void ExportManager::SetQueueModel(ExportQueueModel* model) { queueModel = model; }

void ExportManager::setRawPostProcessor(std::shared_ptr<quorvex::core::RawPostProcessor> processor) {
    rawPostProcessor = std::move(processor);
}

void ExportManager::setExporters(ExporterSet set) { exporters = std::move(set); }

void ExportManager::joinWorkerIfNeeded() {
    std::lock_guard<std::mutex> lock(workerMutex);
    if (!worker.joinable()) return;
    if (worker.get_id() == std::this_thread::get_id()) {
        worker.detach();
    } else {
        worker.join();
    }
}

void ExportManager::startPause() {
    if (!running.load()) {
        auto cancelFlag = std::make_shared<quorvex::app::RunCancel>();
        {
            std::lock_guard<std::mutex> lock(runMutex);
            cancelRequested = cancelFlag;
            running.store(true);
        }
        pausedTime.end(Clock::now());
        paused.store(false);
        std::lock_guard<std::mutex> lock(workerMutex);
        // A cancelled run may still be busy until its next check: the new worker waits for it
        // (never the caller), so runs never overlap.
        std::thread previous = std::move(worker);
        worker = std::thread([this, cancelFlag, previous = std::move(previous)]() mutable {
            if (previous.joinable()) previous.join();
            workerEntry(cancelFlag);
        });
        Logger::log(Logger::Info, "ExportManager: started export worker");
        return;
    }
    const bool wasPaused = paused.load();
    // The pause's span is closed before a waiting job may go on, so the job never counts it.
    if (wasPaused) {
        pausedTime.end(Clock::now());
    } else {
        pausedTime.begin(Clock::now());
    }
    paused.store(!wasPaused);
    LogBuilder(Logger::Info) << "ExportManager: Toggle Pause State. Old=" << (wasPaused ? 1 : 0)
                             << " New=" << (wasPaused ? 0 : 1);
    if (wasPaused) {
        std::lock_guard<std::mutex> lock(pauseMutex);
        pauseCv.notify_all();
        Logger::log(Logger::Info, "ExportManager: resume requested (Un-pausing)");
    } else {
        Logger::log(Logger::Info, "ExportManager: pause requested (Pausing)");
    }
}

void ExportManager::cancel() { cancelRun(); }

int ExportManager::cancelRun() {
    Logger::log(Logger::Info, "ExportManager: cancel requested");
    int whole = -1;
    {
        std::lock_guard<std::mutex> lock(runMutex);
        if (cancelRequested) whole = cancelRequested->cancel();
    }
    pausedTime.end(Clock::now());
    paused.store(false);
    {
        std::lock_guard<std::mutex> lock(pauseMutex);
        pauseCv.notify_all();
    }
    running.store(false);
    return whole;
}

void ExportManager::deleteWhenFinished(bool cancelFirst) {
    if (cancelFirst) cancel();
    if (parent() != nullptr) setParent(nullptr);
    bool joinable = false;
    {
        std::lock_guard<std::mutex> lock(workerMutex);
        joinable = worker.joinable();
    }
    QCoreApplication* app = QCoreApplication::instance();
    const bool appAlive = app != nullptr && !QCoreApplication::closingDown();
    if (joinable && appAlive) {
        LetGoRuns& letGo = LetGoRuns::instance();
        letGo.begin();
        std::thread([this, &letGo] {
            joinWorkerIfNeeded();
            // Invoked by name: a functor's slot object would be freed by whichever thread drops it
            // last, ordered only by Qt's own reference count. Posted under workerMutex, which the
            // slot takes: Qt hands the event it allocates here to the manager's thread under a
            // lock of its own that thread checkers cannot see, and this one they do.
            {
                std::lock_guard<std::mutex> lock(workerMutex);
                QMetaObject::invokeMethod(this, "deleteOnceLetGo", Qt::QueuedConnection);
            }
            letGo.end();
        }).detach();
        return;
    }
    if (joinable) joinWorkerIfNeeded();
    delete this;
}

void ExportManager::deleteOnceLetGo() {
    { std::lock_guard<std::mutex> posted(workerMutex); }
    // deleteLater inside event delivery: the next pass of the event loop deletes the manager.
    deleteLater();
}

void ExportManager::workerEntry(const CancelFlag& cancelFlag) {
    try {
        runExport(cancelFlag);
    } catch (const std::exception& e) {
        LogBuilder(Logger::Error) << "ExportManager: uncaught exception in export worker: " << e.what();
        emit SendExportError(-1, QStringLiteral("Internal export error: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        Logger::log(Logger::Error, "ExportManager: unknown exception in export worker");
        emit SendExportError(-1, QStringLiteral("Internal export error"));
    }
}

void ExportManager::emitFileProgress(int percent, const std::string& label, int elapsedSec,
                                     int remainSec) {
    emit SendSaveSig(percent, QString::fromUtf8(label), elapsedSec, remainSec);
}

void ExportManager::emitOverallProgress(int percent, int fileIndex, int elapsedSec, int remainSec) {
    emit SendSaveAllSig(percent, fileIndex, elapsedSec, remainSec);
}
