// A themed, self-deleting popup menu: a rounded card with one flat button per label. The caller
// connects actionTriggered and calls popupAt; from then on the card owns itself and closes (and
// deletes itself) after a click on a label or outside the card.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>

namespace quorvex::app::ui {

class PopupActionCard : public QFrame {
    Q_OBJECT
public:
    PopupActionCard(bool dark, const QList<QString>& labels, QWidget* parent = nullptr);

    void applyTheme(bool dark);
    // A button whose click emits actionTriggered(index) and then closes the card.
    void addActionButton(const QString& text, int index);
    // Shows the card with its top-left just below and right of globalPos.
    void popupAt(const QPoint& globalPos);

signals:
    void actionTriggered(int actionIndex);
};

}  // namespace quorvex::app::ui
