// A tab bar whose tabs always share the full width of its parent, without scroll buttons.
#pragma once

#include <QTabBar>

namespace quorvex::app::ui {

class ExpandingTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit ExpandingTabBar(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Width 1, so the bar never forces its parent wider.
    QSize minimumSizeHint() const override;

protected:
    QSize tabSizeHint(int index) const override;
};

}  // namespace quorvex::app::ui
