/*
 * Lays out one preset as a header row, with the name and the load button, above a body row with
 * the summary and the delete button. The summary text is turned into escaped rich text first, and
 * its label then adjusts its own minimum height whenever its width changes. Presses on the card's
 * surface go to a callback, while the buttons are left for the owner to connect.
 */
#include "app/ui/widgets/preset_card.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "app/ui/theme/brand_theme_palette.h"
#include "app/ui/widget_restyle.h"

namespace quorvex::app::ui {

void PresetNameLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    // Elides on each paint for the current width; text() keeps the full name. Drawing it through
    // the painter also means markup in a name is shown literally.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void PresetSummaryLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    const int needed = heightForWidth(width());
    // Follows the needed height both up and down, so a wider label can shrink again. A negative
    // height means the label has none for this width, and the comparison avoids another layout
    // pass when nothing changed.
    if (needed >= 0 && needed != minimumHeight()) setMinimumHeight(needed);
}

QString presetSummaryRichText(const QString& summary) {
    QStringList paragraphs;
    for (const QString& line : summary.split(QLatin1Char('\n'), Qt::KeepEmptyParts)) {
        // Only the first colon splits the line: "Ratio: 16:9" becomes a bold "Ratio:" followed by
        // " 16:9". A line without a colon goes wholly into the tail, and an empty line still
        // yields a paragraph.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QString head = colon < 0 ? QString() : line.left(colon + 1);
        const QString tail = colon < 0 ? line : line.mid(colon + 1);
        // Both parts are filled in by one arg call, so a "%2" inside the head stays plain text.
        paragraphs.append(QStringLiteral("<p style='margin:0 0 6px 0'><b>%1</b>%2</p>")
                              .arg(head.toHtmlEscaped(), tail.toHtmlEscaped()));
    }
    if (!paragraphs.isEmpty())
        paragraphs.last().replace(QStringLiteral("6px"), QStringLiteral("0px"));
    return paragraphs.join(QString());
}

QToolButton* presetDeleteButton(QWidget* parent, bool dark) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("presetDeleteButton"));
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(22, 14));
    button->setAutoRaise(true);
    // Focus by Tab only.
    button->setCursor(Qt::PointingHandCursor);
    // Reached with Tab; the drawer presses it on Return. A click leaves the focus.
    button->setFocusPolicy(Qt::TabFocus);
    button->setToolTip(PresetCard::tr("Delete preset"));
    button->setAccessibleName(PresetCard::tr("Delete preset"));
    button->setIcon(theme::themedIcon(QStringLiteral(":/QUORVEX/icon/action_remove.svg"), dark));
    return button;
}

PresetCard::PresetCard(QString id, const QString& name, const QString& summary,
                       const QString& detailedSummary, QWidget* parent)
    : QFrame(parent), presetId(std::move(id)) {
    setObjectName(QStringLiteral("presetCard"));
    setProperty("selected", false);
    setCursor(Qt::PointingHandCursor);
    // A Tab stop: Return on it opens the preset, as a press does (the drawer handles the key).
    setFocusPolicy(Qt::TabFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(7);
    setMinimumHeight(127);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(9);
    auto* nameLabel = new PresetNameLabel(name, this);
    nameLabel->setObjectName(QStringLiteral("presetName"));
    // Ignored takes the text's width out of the layout, so a long name is elided instead of
    // widening the card.
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nameLabel->setToolTip(name);
    nameLabel->setFixedHeight(32);
    header->addWidget(nameLabel, 1);

    auto* summaryLabel = new PresetSummaryLabel(this);
    summaryLabel->setObjectName(QStringLiteral("presetSummary"));
    // Without text interaction the label does not handle mouse presses, so they travel on to the
    // card and activate it.
    summaryLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    summaryLabel->setTextFormat(Qt::RichText);
    summaryLabel->setText(presetSummaryRichText(summary));
    summaryLabel->setWordWrap(true);
    summaryLabel->setToolTip(detailedSummary);
    summaryLabel->setAccessibleDescription(detailedSummary);

    layout->addLayout(header);
    layout->setAlignment(header, Qt::AlignTop);
    loadButton = new QPushButton(tr("LOAD"), this);
    loadButton->setObjectName(QStringLiteral("presetLoadButton"));
    loadButton->setProperty("primaryAction", true);
    loadButton->setCursor(Qt::PointingHandCursor);
    // Reached with Tab and pressed by the drawer on Return; never the drawer's default button,
    // which Return in a field would press.
    loadButton->setFocusPolicy(Qt::TabFocus);
    loadButton->setAutoDefault(false);
    header->addWidget(loadButton, 0, Qt::AlignVCenter);

    auto* body = new QHBoxLayout;
    body->setSpacing(8);
    body->addWidget(summaryLabel, 1);
    body->addWidget(presetDeleteButton(this, false), 0, Qt::AlignBottom);
    layout->addLayout(body, 1);
    summaryLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Maximum stops the card from growing taller than its content asks for when the list has
    // height to spare.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void PresetCard::setSelected(bool selected) { SetStyleProperty(this, "selected", selected); }

void PresetCard::mousePressEvent(QMouseEvent* event) {
    QFrame::mousePressEvent(event);
    // The buttons accept their own left presses, so those do not arrive here. The callback is
    // tested first because calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && onActivated) onActivated();
}

}  // namespace quorvex::app::ui
