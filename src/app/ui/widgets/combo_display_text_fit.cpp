/*
 * Shrinks a combo box's font step by step until the current text fits its edit field or a lower
 * size limit is reached. The unshrunk font is kept in a property on the combo itself, so repeated
 * calls do not shrink it further and further.
 */
#include "app/ui/widgets/combo_display_text_fit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

namespace quorvex::app::ui {
namespace {

constexpr int kFallbackChrome = 32;  // arrow and frame, when the style names no edit field

struct FontLimits {
    int points;
    int pixels;
};

// The frame-resolution choice sits in a narrow place and may go smaller than the others.
FontLimits limitsFor(const QComboBox& combo) {
    if (combo.objectName() == QLatin1String("comboBox_frame_resolution")) return {7, 9};
    return {9, 11};
}

int editFieldWidth(QComboBox& combo) {
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.currentText = combo.currentText();
    const int width =
        combo.style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo)
            .width();
    if (width > 0) return width;
    return std::max(0, combo.width() - kFallbackChrome);
}

}  // namespace

void fitComboDisplayText(QComboBox* combo) {
    if (combo == nullptr || combo->property("skipDisplayFit").toBool()) return;
    QFont base;
    const QVariant stored = combo->property("baseDisplayFont");
    // Starting from the stored font lets the text grow back when a shorter choice or a wider field
    // allows it. A font set on the combo after the first call is not picked up here.
    if (stored.isValid()) {
        base = stored.value<QFont>();
    } else {
        base = combo->font();
        combo->setProperty("baseDisplayFont", base);
    }

    const int available = editFieldWidth(*combo);
    const FontLimits limits = limitsFor(*combo);
    const QString text = combo->currentText();
    QFont font = base;
    // From 12 points with a limit of 9, the sizes tried are 12, 11, 10 and 9; at 9 the loop ends
    // even if the text is still too wide. A base font already at or below the limit is left as it
    // is.
    while (QFontMetrics(font).horizontalAdvance(text) > available) {
        // A QFont is sized in points or in pixels, and the unit not in use reads as -1.
        if (font.pointSize() > 0) {
            if (font.pointSize() <= limits.points) break;
            font.setPointSize(font.pointSize() - 1);
        } else if (font.pixelSize() > 0) {
            if (font.pixelSize() <= limits.pixels) break;
            font.setPixelSize(font.pixelSize() - 1);
        } else {
            break;
        }
    }
    combo->setFont(font);
    // The drop-down list keeps the unshrunk font, as only the closed box is short of room.
    if (combo->view() != nullptr) combo->view()->setFont(base);
}

}  // namespace quorvex::app::ui
