/*
 * Watches the events of the whole application and restyles combo boxes as they are shown, polished
 * or laid out. When a marked popup opens, its geometry is corrected once control returns to the
 * event loop.
 */
#include "app/ui/theme/combo_popup_installer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include "app/ui/widgets/combo_popup_view_style.h"

namespace quorvex::app::ui {
namespace {

// The guarded pointer turns null when the filter dies with its application, so a later application
// can get its own.
QPointer<ComboPopupInstaller>& installer() {
    static QPointer<ComboPopupInstaller> instance;
    return instance;
}

}  // namespace

bool ComboPopupInstaller::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        auto* combo = qobject_cast<QComboBox*>(widget->parentWidget());
        // A popup is recognised as a direct child of a combo box that carries this property.
        if (combo != nullptr && widget->property("unifiedComboPopup").toBool()) {
            // The popup has its final size only after Qt's own placement has run.
            QTimer::singleShot(0, combo, [combo] {
                // The popup may have closed again by now. The combo itself still exists, since as
                // the timer's context it cancels the call when destroyed.
                if (combo->view() != nullptr && combo->view()->window()->isVisible())
                    configureComboPopupGeometry(combo);
            });
        }
    }
    if (type == QEvent::Show || type == QEvent::Polish || type == QEvent::LayoutRequest) {
        if (auto* combo = qobject_cast<QComboBox*>(watched)) {
            // Lightness runs from 0 to 255: a #1E1E1E base gives 30 and counts as dark, white
            // gives 255.
            const bool dark = combo->palette().color(QPalette::Base).lightness() < 128;
            applyComboPopupViewStyle(combo, dark);
        }
    }
    // Never consumes the event, so the widgets still handle it.
    return false;
}

void installComboPopupStyle() {
    if (!installer().isNull()) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    auto* filter = new ComboPopupInstaller(app);
    installer() = filter;
    app->installEventFilter(filter);
}

}  // namespace quorvex::app::ui
