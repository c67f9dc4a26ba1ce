/*
 * Keeps the export jobs in one mutex-guarded vector and tells listeners of changes by position or
 * by a full reset. Incoming jobs pass through withQueueId first, so stored entries carry a
 * non-empty id, which the removals by id rely on. Mutators change the vector in a short lock scope
 * and emit once it has closed: the mutex is not recursive, so a directly connected slot calling
 * GetItems or Size would otherwise deadlock. An index in a signal describes the queue at the
 * moment of the change; another thread may have shifted it since.
 */
#include "app/export/export_queue_model.h"

#include <QUuid>
#include <algorithm>
#include <unordered_set>

#include "core/utils/logger.h"

namespace {

// A copy of the job that carries a queue identifier; a missing one is generated and logged.
ExportItem withQueueId(const ExportItem& item, const char* operation, int index) {
    // An id that is already present is kept as it is and not checked against the queue for
    // duplicates.
    ExportItem copy = item;
    if (copy.id.empty()) {
        copy.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        LogBuilder(Logger::Warning) << "ExportQueueModel::" << operation
                                    << " detected empty id, generated fallback id=" << copy.id
                                    << " idx=" << index << " filePath=" << copy.filePath;
    }
    return copy;
}

}  // namespace

ExportQueueModel::ExportQueueModel(QObject* parent) : QObject(parent) {}
ExportQueueModel::~ExportQueueModel() = default;

void ExportQueueModel::AddItem(const ExportItem& item) {
    // Runs before the lock is taken, so generating an id and logging do not hold up other threads;
    // the queue position is not known yet, hence -1.
    ExportItem copy = withQueueId(item, "AddItem", -1);
    int index = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The size before the push is the new job's index; both happen under one lock, so a
        // concurrent add cannot claim the same position.
        index = static_cast<int>(items_.size());
        items_.push_back(copy);
    }
    LogBuilder(Logger::Info) << "ExportQueueModel::AddItem idx=" << index << " id=" << copy.id;
    LogBuilder(Logger::Info) << "ExportQueueModel::AddItem filePath=" << copy.filePath
                             << " fileName=" << copy.fileName << " range=[" << copy.range.start
                             << "," << copy.range.end << "]";
    emit ItemAdded(index);
}

void ExportQueueModel::AddItems(const std::vector<ExportItem>& items) {
    if (items.empty()) return;
    std::vector<ExportItem> copies;
    copies.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        // The index logged here is the place in the caller's vector, not in the queue.
        copies.push_back(withQueueId(items[i], "AddItems", static_cast<int>(i)));
    }
    int first = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // One lock covers the whole batch, so its jobs stay contiguous: with 3 jobs queued and 2
        // added, the signal is ItemsAdded(3, 2).
        first = static_cast<int>(items_.size());
        items_.reserve(items_.size() + copies.size());
        for (auto& copy : copies) items_.push_back(std::move(copy));
    }
    const int count = static_cast<int>(items.size());
    LogBuilder(Logger::Info) << "ExportQueueModel::AddItems firstIdx=" << first << " count=" << count;
    emit ItemsAdded(first, count);
}

void ExportQueueModel::RemoveItem(int index) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An index out of range leaves the queue alone and emits nothing.
        if (index < 0 || index >= static_cast<int>(items_.size())) return;
        items_.erase(items_.begin() + index);
    }
    emit ItemRemoved(index);
}

int ExportQueueModel::RemoveItems(const std::vector<int>& indices) {
    if (indices.empty()) return 0;
    std::vector<int> sorted = indices;
    std::sort(sorted.begin(), sorted.end());
    // Without this a repeated index would also remove the job that slid into the freed slot.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    int removed = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Highest index first, so an erase never shifts a position still to be handled. With 5
        // jobs and {3, 1, 3, 7}, 7 is skipped, then 3 and 1 go, and the result is 2.
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
            if (*it < 0 || *it >= static_cast<int>(items_.size())) continue;
            items_.erase(items_.begin() + *it);
            ++removed;
        }
    }
    if (removed > 0) emit ModelReset();
    return removed;
}

void ExportQueueModel::RemoveItemById(const std::string& id) {
    if (id.empty()) {
        Logger::log(Logger::Warning, "ExportQueueModel::RemoveItemById called with empty id");
        return;
    }
    int removedIndex = -1;
    std::string remaining;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = std::find_if(items_.begin(), items_.end(),
                                     [&](const ExportItem& item) { return item.id == id; });
        if (it != items_.end()) {
            removedIndex = static_cast<int>(it - items_.begin());
            items_.erase(it);
        }
        // Gathered under the lock because it reads items_; the logging waits until the lock is
        // released.
        for (const auto& item : items_) remaining += item.id + ",";
    }
    if (removedIndex < 0) return;
    LogBuilder(Logger::Info) << "ExportQueueModel::RemoveItemById id=" << id
                             << " removedIdx=" << removedIndex;
    LogBuilder(Logger::Info) << "ExportQueueModel::RemoveItemById remaining_ids=" << remaining;
    emit ItemRemoved(removedIndex);
}

int ExportQueueModel::RemoveItemsByIds(const std::vector<std::string>& ids) {
    std::unordered_set<std::string> wanted;
    for (const auto& id : ids) {
        // Empty ids are dropped, so a list holding nothing else returns 0 without locking.
        if (!id.empty()) wanted.insert(id);
    }
    if (wanted.empty()) return 0;
    int removed = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Kept jobs move forward in their old order; the leftover tail is as long as the number
        // removed, so it must be counted before the erase.
        const auto end = std::remove_if(items_.begin(), items_.end(), [&](const ExportItem& item) {
            return !item.id.empty() && wanted.count(item.id) != 0;
        });
        removed = static_cast<int>(items_.end() - end);
        items_.erase(end, items_.end());
    }
    if (removed > 0) {
        LogBuilder(Logger::Info) << "ExportQueueModel::RemoveItemsByIds removed=" << removed;
        emit ModelReset();
    }
    return removed;
}

void ExportQueueModel::ReplaceAll(const std::vector<ExportItem>& items) {
    std::vector<ExportItem> copies;
    copies.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        copies.push_back(withQueueId(items[i], "ReplaceAll", static_cast<int>(i)));
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // After the swap copies holds the former jobs, which are destroyed when the function
        // returns, outside the lock.
        items_.swap(copies);
    }
    emit ModelReset();
}

void ExportQueueModel::UpdateItem(int index, const ExportItem& item) {
    // An item without an id gets a fresh one, not the id of the job it replaces; to keep that id
    // the caller must pass it.
    ExportItem copy = withQueueId(item, "UpdateItem", index);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index < 0 || index >= static_cast<int>(items_.size())) return;
        items_[static_cast<size_t>(index)] = std::move(copy);
    }
    emit ItemUpdated(index);
}

std::vector<ExportItem> ExportQueueModel::GetItems() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_;
}

bool ExportQueueModel::GetItem(int index, ExportItem& item) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // On false the caller's item is left untouched.
    if (index < 0 || index >= static_cast<int>(items_.size())) return false;
    item = items_[static_cast<size_t>(index)];
    return true;
}

int ExportQueueModel::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(items_.size());
}

void ExportQueueModel::Clear() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.clear();
    }
    emit ModelReset();
}
