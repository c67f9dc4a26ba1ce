// One preset in the presets drawer's list: its name, a three-line summary of its settings, a LOAD
// button and a delete button. A left press outside the buttons activates the card; the card and
// its buttons are Tab stops. The drawer wires the buttons and the Return key; the card only lays
// them out and tracks its selected look.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QString>
#include <functional>

class QPushButton;
class QToolButton;

namespace quorvex::app::ui {

// The name in one line, elided at the right (the full name is the tooltip).
class PresetNameLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A word-wrapped rich-text label that keeps the height its text needs at its current width.
class PresetSummaryLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class PresetCard : public QFrame {
    Q_OBJECT
public:
    PresetCard(QString id, const QString& name, const QString& summary,
               const QString& detailedSummary, QWidget* parent);

    // Sets the "selected" property the style sheets key on; re-polishes only on a change.
    void setSelected(bool selected);

    // Called on a left press on the card (and by the drawer on Return while the card has the
    // focus); empty until the drawer sets it.
    std::function<void()> onActivated;
    QString presetId;
    QPushButton* loadButton = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The "presetDeleteButton" tool button of cards and of the detail page.
QToolButton* presetDeleteButton(QWidget* parent, bool dark);

// Each line of a summary as a paragraph with its head (up to and including the first ':') in
// bold; head and tail are HTML-escaped.
QString presetSummaryRichText(const QString& summary);

}  // namespace quorvex::app::ui
