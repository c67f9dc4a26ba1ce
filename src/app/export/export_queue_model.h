// The export queue of the GUI: the ordered jobs the user added and has not removed. Any thread
// may read or change it; signals are emitted after the mutex is released, on the changing thread,
// so connected slots may call back into the model.
#pragma once

#include <QObject>
#include <mutex>
#include <string>
#include <vector>

#include "app/export/export_item.h"

class ExportQueueModel : public QObject {
    Q_OBJECT

public:
    explicit ExportQueueModel(QObject* parent = nullptr);
    ~ExportQueueModel() override;

    void AddItem(const ExportItem& item);
    void AddItems(const std::vector<ExportItem>& items);
    void RemoveItem(int index);
    int RemoveItems(const std::vector<int>& indices);
    void RemoveItemById(const std::string& id);
    int RemoveItemsByIds(const std::vector<std::string>& ids);
    void ReplaceAll(const std::vector<ExportItem>& items);
    void UpdateItem(int index, const ExportItem& item);
    std::vector<ExportItem> GetItems() const;
    bool GetItem(int index, ExportItem& item) const;
    int Size() const;
    void Clear();

signals:
    void ItemAdded(int index);
    void ItemsAdded(int firstIndex, int count);
    void ItemRemoved(int index);
    void ItemUpdated(int index);
    void ModelReset();

private:
    mutable std::mutex mutex_;
    std::vector<ExportItem> items_;  // guarded by mutex_
};
