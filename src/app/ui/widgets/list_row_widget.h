// What the import row and the queue row widgets share: a check box and two plain-text lines on a
// rounded surface they paint themselves, the list item they show, hover that follows the pointer
// (at most one hovered row per list), and activation of their row without moving the list's
// viewport. A list may delete an item while its row widget still receives events (the widget is
// deleted later); the row then forgets the item before touching it. GUI thread only.
#pragma once

#include <QColor>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLabel;

namespace quorvex::app::ui {

class ListRowWidget : public QWidget {
    Q_OBJECT
public:
    // Re-reads the item's flags and check state into the check box and the cursors, then
    // restyles. A row that may not be checked is unchecked.
    void RefreshFromItem();
    // Recomputes colours and sheets from the row's state.
    virtual void updateStateStyle() = 0;
    // Makes the row its list's current row without moving the list's viewport.
    virtual void activateItem() = 0;

    // hovered := whether the pointer is over the visible part of the row.
    void refreshHoverFromCursor();
    void clearHover();
    void applyHover(bool hovered);
    void clearSiblingHover();
    bool isHovered() const { return hovered; }

protected:
    ListRowWidget(const QString& objectName, QWidget* parent);

    // Shows item; its list (when it has one) decides from now on whether the item is still there.
    void bindItem(QListWidgetItem* item);
    // The bound item, or null (and forgotten) once its list has removed it or is gone.
    QListWidgetItem* liveItem();
    // Looks this widget's row up again in the bound list; false (item forgotten) without one.
    bool findOwnRow();
    // Makes item the list's current and only selected row, keeping the scroll position.
    void activateRow(QListWidgetItem* item);
    // A plain click in select mode: the check toggles and the row becomes current; a row that was
    // not current yet is activated too.
    void toggleCheckAndActivate(QListWidgetItem* item);

    // The row's own controls, in their order: Tab stops right after the list while the row is the
    // list's current row (a hidden one is passed over), no stops otherwise.
    virtual QList<QWidget*> keyboardControls() const;

    // The two text lines in their colours (the sheets are set only when they change).
    void styleTextLines(const QColor& title, const QColor& subtitle);
    // Hover entry from the row or any of its children; leaving checks the pointer a turn later.
    void enterHover();
    void scheduleHoverRefresh();

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    QHBoxLayout* rowLayout = nullptr;
    QCheckBox* checkBox = nullptr;
    QWidget* textColumn = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* subtitleLabel = nullptr;

    QListWidgetItem* boundItem = nullptr;
    QPointer<QListWidget> boundList;
    QPersistentModelIndex boundIndex;
    bool hovered = false;
    bool isDarkTheme = false;
    QColor backgroundColor = Qt::transparent;
    QColor borderColor;

private:
    void updateKeyboardReach(const QListWidgetItem* item);

    bool boundToList = false;
};

}  // namespace quorvex::app::ui
