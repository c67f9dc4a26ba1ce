// The row widget of the import list: a select-mode check box, the clip's name, a subtitle line and
// an optional badge, on a rounded surface painted by state (available, missing, checked, current,
// hovered). The list item paints nothing; the list controller installs one of these per item.
// Clicks follow the check-selection rules of list_check_selection.h. GUI thread only.
#pragma once

#include <QString>

#include "app/ui/widgets/list_row_widget.h"

class QSpacerItem;

namespace quorvex::app::ui {

class CheckNameItemWidget : public ListRowWidget {
    Q_OBJECT
public:
    explicit CheckNameItemWidget(QWidget* parent = nullptr);

    // Shows item under name (the item's subtitle role gives the second line).
    void Bind(QListWidgetItem* item, const QString& name);
    void applyTheme(bool dark);
    // Select mode: the check box shows; otherwise a 16 px gap stands in for it.
    void setCheckboxVisible(bool visible);
    // A small tag after the texts; empty hides it.
    void setBadge(const QString& text);
    void setSubtitle(const QString& text);
    void activateItem() override;
    void updateStateStyle() override;
    void updateElide();

    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool handleLeftPress(QObject* watched, Qt::KeyboardModifiers modifiers);

    QString fullName;
    QString subtitleText;
    QLabel* badgeLabel = nullptr;
    QSpacerItem* checkboxSpacer = nullptr;
    bool checkboxVisible = true;
};

}  // namespace quorvex::app::ui
