#include "app/ui/widgets/expanding_tab_widget.h"

#include "app/ui/widgets/expanding_tab_bar.h"

namespace quorvex::app::ui {

ExpandingTabWidget::ExpandingTabWidget(QWidget* parent) : QTabWidget(parent) {
    setDocumentMode(true);
    setUsesScrollButtons(false);
    auto* bar = new ExpandingTabBar(this);
    setTabBar(bar);
    // The document mode lives in the tab bar, so the new bar needs it again.
    setDocumentMode(true);
    bar->setFont(font());
    bar->setElideMode(Qt::ElideRight);
    bar->setDrawBase(false);
    bar->setUsesScrollButtons(false);
    bar->setExpanding(true);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->updateGeometry();
}

}  // namespace quorvex::app::ui
