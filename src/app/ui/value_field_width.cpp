#include "app/ui/value_field_width.h"

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QSpinBox>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace quorvex::app::ui {
namespace {

// A line edit draws its text 2 px in from either side and keeps a pixel for its cursor; a wider
// text scrolls inside it and is cut at its edge.
constexpr int kLineEditTextRoom = 2 * 2 + 1;

// QSpinBox keeps its writer of a value protected; this reaches it, overrides included.
struct SpinBoxText : QSpinBox {
    using QSpinBox::textFromValue;
};

// What the field shows at either end of its range.
QStringList rangeEndTexts(const QAbstractSpinBox& field) {
    QString low;
    QString high;
    if (const auto* whole = qobject_cast<const QSpinBox*>(&field)) {
        const auto write = &SpinBoxText::textFromValue;
        low = whole->prefix() + (whole->*write)(whole->minimum()) + whole->suffix();
        high = whole->prefix() + (whole->*write)(whole->maximum()) + whole->suffix();
    } else if (const auto* real = qobject_cast<const QDoubleSpinBox*>(&field)) {
        low = real->prefix() + real->textFromValue(real->minimum()) + real->suffix();
        high = real->prefix() + real->textFromValue(real->maximum()) + real->suffix();
    } else {
        return {};
    }
    // At its minimum a field with a special text shows that instead.
    if (!field.specialValueText().isEmpty()) low = field.specialValueText();
    return {low, high};
}

// The width the field's style lays beside its text box, measured as Qt places that box.
int widthBesideTextBox(const QAbstractSpinBox& field) {
    QStyleOptionSpinBox option;
    option.initFrom(&field);
    // Wide enough for the style to lay its buttons out in full.
    option.rect.setWidth(std::max(field.width(), field.sizeHint().width()));
    option.frame = field.hasFrame();
    option.buttonSymbols = field.buttonSymbols();
    option.subControls = QStyle::SC_SpinBoxEditField;
    const QRect box = field.style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                    QStyle::SC_SpinBoxEditField, &field);
    return option.rect.width() - box.width();
}

}  // namespace

int WidthShowingWholeRange(QAbstractSpinBox* field) {
    field->ensurePolished();
    const QStringList texts = rangeEndTexts(*field);
    const auto* edit = field->findChild<const QLineEdit*>();
    if (texts.isEmpty() || edit == nullptr) return field->width();
    const QFontMetrics metrics(edit->font());
    int widest = 0;
    for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
    const QMargins margins = edit->textMargins() + edit->contentsMargins();
    return widthBesideTextBox(*field) + margins.left() + margins.right() + widest +
           kLineEditTextRoom;
}

}  // namespace quorvex::app::ui
