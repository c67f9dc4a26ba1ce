// Drives the main window's import and queue lists with their tri-state check-all boxes: turns
// plain items into widget rows, keeps the boxes, the rows' looks and their hover in step with the
// lists, answers check-state queries and filters the lists' events (hover, scrolling, keyboard
// navigation, clicks on empty space). GUI thread only; after shutdown() it does nothing more.
#pragma once

#include <QCheckBox>
#include <QList>
#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>

struct ExportItem;

namespace quorvex::app::ui {

class ImportQueuePanelController : public QObject {
    Q_OBJECT
public:
    ImportQueuePanelController(QListWidget* importList, QListWidget* queueList,
                               QCheckBox* importHeader, QCheckBox* queueHeader,
                               QObject* parent = nullptr);

    // Prepares a list for widget rows; safe to repeat.
    void initializeList(QListWidget* list);
    // Removes the controller's event filters and forgets the lists; idempotent.
    void shutdown();

    // Rows, ascending, whose item is actionable and checked.
    static QList<int> checkedRows(QListWidget* list);
    static int checkedCount(QListWidget* list);
    static int selectableCount(QListWidget* list);
    // Every actionable row takes state, every other row Unchecked, with the list's signals
    // blocked: nothing is emitted. Callers update the header box and announce the change.
    void setAllCheckState(QListWidget* list, Qt::CheckState state);
    static void updateHeaderCheckState(QListWidget* list, QCheckBox* header);
    void refreshListItemWidget(QListWidgetItem* item);
    void refreshListItemWidgets(QListWidget* list);
    void configureImportItem(QListWidgetItem* item);
    void configureQueueItem(QListWidgetItem* item, const ExportItem* job,
                            std::function<void(const QString& id, const QString& name)> onRename,
                            std::function<void(QListWidgetItem*)> onExpand);
    void scheduleRowHoverRefresh(QListWidget* list);
    void clearRowHover(QListWidget* list);
    void refreshRowHover(QListWidget* list);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void checkedSelectionChanged();
    void listViewportWidthChanged(QListWidget* list);

private:
    void onHeaderClicked(QListWidget* list, QCheckBox* header);
    void onItemChanged(QListWidget* list, QCheckBox* header, QListWidgetItem* item);
    void refreshSelectionSnapshot(QListWidget* list, QSet<int>& snapshot);
    // The list whose events these are (the list itself or its viewport), or null.
    QListWidget* listOf(QObject* watched) const;
    bool filterListEvent(QListWidget* list, QObject* watched, QEvent* event);

    QPointer<QListWidget> importList;
    QPointer<QListWidget> queueList;
    QPointer<QWidget> importViewport;
    QPointer<QWidget> queueViewport;
    QPointer<QCheckBox> importHeader;
    QPointer<QCheckBox> queueHeader;
    QSet<int> importSelectionSnapshot;
    QSet<int> queueSelectionSnapshot;
    bool shutDown = false;
    bool bulkUpdating = false;
};

}  // namespace quorvex::app::ui
