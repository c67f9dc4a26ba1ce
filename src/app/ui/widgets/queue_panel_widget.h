// The export-queue panel of the main window's queue tab: a list mirroring an ExportQueueModel,
// one QueueItemWidget per job, a header (title with the job count, Select / Select All / Done,
// Export All), a status line and two footer actions (Remove, Export Selected or Export Current).
// In select mode the rows carry check boxes. The panel never changes the model: it reports what
// the user asks for through its signals and offers its rows, checks and availability marks to the
// window, which acts on them. GUI thread only.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "app/export/export_item.h"
#include "app/export/export_queue_model.h"

class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QWidget;

namespace quorvex::app::ui {

class QueuePanelWidget : public QWidget {
    Q_OBJECT
public:
    explicit QueuePanelWidget(QWidget* parent = nullptr);

    // Mirrors model (not owned) from now on; null empties the panel.
    void setModel(ExportQueueModel* model);
    void applyTheme(bool dark);
    // Ascending rows whose item is enabled, user-checkable and checked.
    QList<int> selectedRows() const;
    // What Remove and Export act on: the checked rows in select mode, else the current row.
    QList<int> actionRows() const;
    int currentRow() const;
    // A valid row becomes current (and rowActivated follows); anything else clears it.
    void setCurrentRow(int row);
    // The same without any signal.
    void setCurrentRowSilently(int row);
    // Marks rows whose source file or folder is gone as missing ("[Missing] ", "File not found")
    // and clears those marks from rows whose source is back.
    void refreshFileAvailability();
    // The width the header and the footer actions need.
    int requiredPanelWidth() const;
    bool isDark() const { return isDarkTheme; }
    bool isSelectMode() const { return selectMode; }
    void refreshRowWidgets();
    void refreshRowWidget(QListWidgetItem* item);
    void clearSelectionChecks();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void editRequested(int row, ExportItem item);
    void removeRequested(QList<int> rows);
    void exportSelectedRequested(QList<int> rows);
    void exportAllRequested();
    void rowActivated(int row);
    void layoutRequirementsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void onSelectToggled();
    void onSelectAll();
    void onDoneSelect();
    void onExportAllClicked();
    void onRemoveClicked();
    void onExportSelectedClicked();
    void onRowClicked(int row);
    void onModelItemAdded(int index);
    void onModelItemsAdded(int firstIndex, int count);
    void onModelItemRemoved(int index);
    void onModelItemUpdated(int index);
    void onModelReset();

private:
    void buildUi();
    void setSelectMode(bool on);
    void rebuildList();
    void createRow(const ExportItem& job, bool checked);
    void updateHeader();
    void updateFooter();
    void updateBottomActions();
    void fitFooterButtons();
    // Enables or disables one of the panel's buttons; one that has the window's focus hands it
    // to the panel's next control in Tab order that can take it before it is disabled.
    void setControlEnabled(QWidget* control, bool enabled);
    void scheduleRelayout();
    void relayoutListItems();
    void refreshVisibleRowWidgets();
    void clearRowHover();
    void refreshRowHover();
    void scheduleRowHoverRefresh();
    // The first and last row inside the viewport, or (-1, -1) without rows.
    std::pair<int, int> visibleRows(int bottomInset) const;

    QPointer<ExportQueueModel> queueModel;
    bool selectMode = false;
    bool isDarkTheme = false;
    bool relayoutPending = false;
    bool relayoutInProgress = false;

    QWidget* header = nullptr;
    QHBoxLayout* headerLayout = nullptr;
    QLabel* titleLabel = nullptr;
    QPushButton* selectButton = nullptr;
    QPushButton* selectAllButton = nullptr;
    QPushButton* doneButton = nullptr;
    QPushButton* exportAllButton = nullptr;
    QListWidget* list = nullptr;
    QWidget* footerSeparator = nullptr;
    QLabel* statusLabel = nullptr;
    QHBoxLayout* footerActionLayout = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* exportButton = nullptr;
};

}  // namespace quorvex::app::ui
