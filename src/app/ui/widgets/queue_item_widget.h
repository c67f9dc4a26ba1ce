// The row widget of every export-queue list: a check box (select mode), the job's title, a line
// with format, container, frame rate, size and frame range, and an "Edit render task" button, on
// a rounded surface painted by state (available, missing, checked, current, hovered, selected).
// GUI thread only.
#pragma once

#include <QEvent>
#include <QString>

#include "app/export/export_item.h"
#include "app/ui/widgets/list_row_widget.h"

class QSpacerItem;
class QToolButton;

namespace quorvex::app::ui {

class QueueItemWidget : public ListRowWidget {
    Q_OBJECT
public:
    explicit QueueItemWidget(QWidget* parent = nullptr);

    void Bind(QListWidgetItem* item, const ExportItem& job);
    // Keeps a copy of the job and rebuilds title and subtitle.
    void RefreshFromExportItem(const ExportItem& job);
    // Re-reads the title only (the item's display name).
    void RefreshDisplayFromItem();
    void setSelectMode(bool on);
    void applyTheme(bool dark);
    void updateStateStyle() override;
    void activateItem() override;
    void handleHoverEvent(QEvent::Type type);
    void updateTitleElide();
    void updateSubtitleElide();
    void invalidateRemovedItem();

    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;

signals:
    void EditClicked(const QString& id, const ExportItem& item);
    // Connected by the list controller; no row emits them.
    void ExpandedChanged(bool expanded);
    void OutputNameOverrideChanged(const QString& id, const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The check box, then the edit button.
    QList<QWidget*> keyboardControls() const override;

private:
    bool handleLeftPress(QObject* watched, Qt::KeyboardModifiers modifiers);

    QString itemId;
    QString fullTitle;
    QString fullSubtitle;
    ExportItem exportItem;
    bool selectMode = false;
    QSpacerItem* checkSpacer = nullptr;
    QToolButton* editButton = nullptr;
};

}  // namespace quorvex::app::ui
