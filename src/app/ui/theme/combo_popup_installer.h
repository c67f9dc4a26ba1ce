// One application-wide event filter that gives every combo-box popup the unified popup look.
#pragma once

#include <QObject>

namespace quorvex::app::ui {

class ComboPopupInstaller : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs the filter on the application once; later calls and calls before the application
// exists do nothing.
void installComboPopupStyle();

}  // namespace quorvex::app::ui
