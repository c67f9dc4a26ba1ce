#include "app/ui/widgets/workflow_button_text_fit.h"

#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace quorvex::app::ui {
namespace {

constexpr char kBaseFontProperty[] = "workflowBaseFont";
constexpr char kBaseStyleSheetProperty[] = "workflowBaseStyleSheet";
constexpr int kSmallestPixelSize = 8;
constexpr qreal kSmallestPointSize = 8.0;

// The width the button's style asks for its text (with mnemonics) and icon in its current font.
int requiredWidth(const QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
    QSize contents = button->fontMetrics().size(Qt::TextShowMnemonic, option.text);
    if (!option.icon.isNull()) {
        contents.rwidth() += option.iconSize.width() + 4;
        contents.setHeight(std::max(contents.height(), option.iconSize.height()));
    }
    return button->style()
        ->sizeFromContents(QStyle::CT_PushButton, &option, contents, button)
        .width();
}

bool sameSize(const QFont& a, const QFont& b) {
    return a.pixelSize() > 0 ? a.pixelSize() == b.pixelSize() : a.pointSizeF() == b.pointSizeF();
}

// One step smaller, or false at the smallest size.
bool shrink(QFont& font) {
    if (font.pixelSize() > 0) {
        if (font.pixelSize() <= kSmallestPixelSize) return false;
        font.setPixelSize(font.pixelSize() - 1);
        return true;
    }
    if (font.pointSizeF() <= kSmallestPointSize) return false;
    font.setPointSizeF(font.pointSizeF() - 0.5);
    return true;
}

// A style sheet that sets a font size wins over setFont (the program's sheet sets one for every
// widget), so a size the font alone cannot give goes into the button's own sheet, after what
// that sheet held at the first call.
void applySmallerFont(QPushButton* button, const QFont& font) {
    button->setFont(font);
    if (sameSize(button->font(), font)) return;
    const QString size = font.pixelSize() > 0 ? QStringLiteral("%1px").arg(font.pixelSize())
                                              : QStringLiteral("%1pt").arg(font.pointSizeF());
    button->setStyleSheet(button->property(kBaseStyleSheetProperty).toString() +
                          QStringLiteral("QPushButton { font-size: %1; }").arg(size));
}

}  // namespace

void FitWorkflowButtonText(QPushButton* button) {
    if (button == nullptr) return;
    QFont font;
    const QVariant stored = button->property(kBaseFontProperty);
    if (stored.isValid()) {
        font = stored.value<QFont>();
    } else {
        button->ensurePolished();
        font = button->font();
        button->setProperty(kBaseFontProperty, font);
        button->setProperty(kBaseStyleSheetProperty, button->styleSheet());
    }
    if (button->width() < 1) return;
    const QString baseSheet = button->property(kBaseStyleSheetProperty).toString();
    if (button->styleSheet() != baseSheet) button->setStyleSheet(baseSheet);
    button->setFont(font);
    while (button->width() < requiredWidth(button) && shrink(font)) applySmallerFont(button, font);
}

}  // namespace quorvex::app::ui
