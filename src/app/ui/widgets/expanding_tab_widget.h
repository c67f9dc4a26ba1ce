// A document-mode tab widget whose tabs share its full width (see ExpandingTabBar).
#pragma once

#include <QTabWidget>

namespace quorvex::app::ui {

class ExpandingTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit ExpandingTabWidget(QWidget* parent = nullptr);
};

}  // namespace quorvex::app::ui
