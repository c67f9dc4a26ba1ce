#include "app/ui/widgets/workflow_button_text_fit.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>

namespace quorvex::app::ui {
namespace {

constexpr char kBaseFontProperty[] = "workflowBaseFont";
constexpr char kBaseStyleSheetProperty[] = "workflowBaseStyleSheet";
constexpr int kSmallestPixelSize = 8;
constexpr qreal kSmallestPointSize = 8.0;

// The width the button's style asks for its text (with mnemonics) and icon in that font.
int requiredWidth(const QPushButton* button, const QFont& font) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
    QSize contents = QFontMetrics(font, button).size(Qt::TextShowMnemonic, option.text);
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

// Follows a button's width, once the layout has given it, with a fit: the first fit may come
// before the button is laid out, or the row may change the width later (a neighbour's text, a
// wider pane) with no new text of its own.
class FitOnResize : public QObject {
public:
    FitOnResize(QPushButton* button, std::function<void()> fit)
        : QObject(button), button_(button), fit_(std::move(fit)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == button_ && event->type() == QEvent::Resize && !fitting_ && !scheduled_ &&
            static_cast<QResizeEvent*>(event)->size().width() != fittedWidth_) {
            scheduled_ = true;
            QTimer::singleShot(0, this, [this] {
                scheduled_ = false;
                fitting_ = true;
                if (fit_)
                    fit_();
                else
                    FitWorkflowButtonText(button_);
                fittedWidth_ = button_->width();
                fitting_ = false;
            });
        }
        return false;
    }

private:
    QPushButton* button_;
    std::function<void()> fit_;
    bool fitting_ = false;
    bool scheduled_ = false;
    int fittedWidth_ = -1;
};

}  // namespace

int WorkflowButtonTextWidth(QPushButton* button) {
    if (button == nullptr) return 0;
    const QVariant stored = button->property(kBaseFontProperty);
    if (!stored.isValid()) {
        button->ensurePolished();
        return requiredWidth(button, button->font());
    }
    return requiredWidth(button, stored.value<QFont>());
}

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
    while (button->width() < requiredWidth(button, button->font()) && shrink(font))
        applySmallerFont(button, font);
}

void KeepWorkflowButtonTextFitted(QPushButton* button, std::function<void()> fit) {
    if (button == nullptr ||
        button->findChild<FitOnResize*>(QString(), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    button->installEventFilter(new FitOnResize(button, std::move(fit)));
}

}  // namespace quorvex::app::ui
