/*
 * Builds the scope panel and turns its controls into calls on the canvas. Scope records enter
 * through two setters and go straight to the canvas; the RAW one also refreshes a diagnostics
 * label while RAW is the chosen source. The same four channel buttons serve both sources, so a
 * source change relabels them and passes their states on again. The source choice and the panel's
 * show and hide events go out as signals. The height follows from the width by one formula, which
 * the size functions share.
 */
#include "app/ui/widgets/scope_widget.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/ui/widgets/preview_scope_sampling.h"

namespace quorvex::app::ui {
namespace {

const char* const kPreviewNames[4] = {"R", "G", "B", "G2"};
// The position in these two arrays is the channel index given to the canvas, so one button can
// stand for different channels: index 2 is B in Preview and G2 in RAW.
const char* const kRawNames[4] = {"R", "G1", "G2", "B"};
const QColor kControlColors[3] = {QColor(0xe8, 0x54, 0x50), QColor(0x70, 0xc4, 0x62), QColor(0x48, 0x84, 0xe0)};
// Used where the width is not yet positive and the formula has nothing to work on.
constexpr int kHeightWithoutWidth = 235;

// %1 is the border and %2 the fill of a checked button; the constructor fills both in from the
// channel's control colour.
const char* const kToggleStyle =
    "QToolButton { border:1px solid #51545a; border-radius:8px; color:#aeb1b7; background:#34363b; "
    "padding:0; font-size:8px; font-weight:normal; }"
    "QToolButton:hover { border-color:#777a81; color:#e0e2e5; }"
    "QToolButton:checked { border-color:%1; color:#f4f5f6; background:%2; }";

}  // namespace

int scopePanelHeightForWidth(int width) {
    // Rounds (width - 18) / 2.3 to the nearest integer, then limits it to 135..290 before adding
    // 84. A width of 400 gives 382 / 2.3 = 166.1, so 166 + 84 = 250; a width of 260 gives 105,
    // which is raised to 135, so 219.
    const double grown = std::floor((std::max(width, 19) - 18) / 2.3 + 0.5);
    return std::clamp(static_cast<int>(grown), 135, 290) + 84;
}

ScopeWidget::ScopeWidget(QWidget* parent) : QWidget(parent) {
    // Registered in the constructor, so both types are known before a queued signal can be
    // connected to this widget's slots.
    qRegisterMetaType<core::ScopeData>();
    qRegisterMetaType<core::RawScopeData>();
    setObjectName(QStringLiteral("scopeWidget"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMinimumHeight(kMinimumHeight);
    setMaximumHeight(kMaximumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 2);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Scopes"), this);
    title->setObjectName(QStringLiteral("scopeSectionTitle"));
    QFont titleFont = title->font();
    // A font sized in pixels reports a point size of -1, so the lower bound of 13 also covers that
    // case. A 9 pt font becomes 13 pt, a 12 pt font 14 pt.
    titleFont.setPointSizeF(std::max(titleFont.pointSizeF() + 2.0, 13.0));
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch();
    m_modeCombo = new QComboBox(this);
    m_modeCombo->setObjectName(QStringLiteral("comboBox_scope_mode"));
    m_modeCombo->setFocusPolicy(Qt::TabFocus);
    m_modeCombo->setFixedHeight(28);
    m_modeCombo->setMinimumWidth(180);
    m_modeCombo->setMaximumWidth(205);
    m_modeCombo->setSizePolicy(QSizePolicy::Expanding, m_modeCombo->sizePolicy().verticalPolicy());
    // onModeChanged passes the item's index to the canvas, not its data, so the order of these
    // four items is part of the mode numbering.
    m_modeCombo->addItem(QStringLiteral("Waveform · Overlay"), 0);
    m_modeCombo->addItem(QStringLiteral("Waveform · Separate"), 1);
    m_modeCombo->addItem(QStringLiteral("Histogram · Overlay"), 2);
    m_modeCombo->addItem(QStringLiteral("Histogram · Separate"), 3);
    m_modeCombo->setToolTip(QStringLiteral("Scope display mode"));
    header->addWidget(m_modeCombo);
    layout->addLayout(header);

    auto* sourceRow = new QHBoxLayout;
    sourceRow->setContentsMargins(0, 0, 0, 0);
    sourceRow->setSpacing(8);
    m_sourceCombo = new QComboBox(this);
    m_sourceCombo->setObjectName(QStringLiteral("comboBox_scope_source"));
    m_sourceCombo->setFixedHeight(28);
    // The item data says whether the source is RAW; rawSelected and onSourceChanged read it, so
    // the items may move but must keep their flag.
    m_sourceCombo->addItem(QStringLiteral("Preview"), false);
    m_sourceCombo->addItem(QStringLiteral("RAW"), true);
    m_sourceCombo->setToolTip(QStringLiteral("Scope signal source"));
    sourceRow->addWidget(m_sourceCombo);
    auto* rawInfo = new QLabel(this);
    // No member holds this label. The other methods find it by this object name and skip the text
    // when the lookup fails, so a rename must be made in each of them.
    rawInfo->setObjectName(QStringLiteral("scopeRawInfo"));
    rawInfo->setToolTip(QStringLiteral("RAW sensor-code diagnostics"));
    rawInfo->hide();
    sourceRow->addWidget(rawInfo, 1);
    // With the selector hidden and disabled it stays on its first item, Preview, and the stretch
    // takes up the free space in the row.
    if (!rawScopesRequested()) {
        m_sourceCombo->hide();
        m_sourceCombo->setEnabled(false);
        sourceRow->addStretch();
    }
    layout->addLayout(sourceRow);

    auto* display = new QFrame(this);
    display->setObjectName(QStringLiteral("scopeDisplayContainer"));
    display->setAttribute(Qt::WA_StyledBackground);
    auto* displayLayout = new QHBoxLayout(display);
    displayLayout->setContentsMargins(7, 7, 7, 7);
    displayLayout->setSpacing(6);
    m_canvas = new ScopeCanvas(display);
    // An explicit minimum takes precedence over the canvas's own minimum size hint, so the layout
    // can shrink it freely.
    m_canvas->setMinimumSize(1, 1);
    m_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    displayLayout->addWidget(m_canvas, 1);
    auto* controls = new QVBoxLayout;
    controls->setContentsMargins(0, 2, 0, 2);
    controls->setSpacing(6);
    for (int i = 0; i < 4; ++i) {
        auto* toggle = new QToolButton(display);
        toggle->setObjectName(QStringLiteral("scopeChannelToggle%1").arg(i));
        toggle->setCheckable(true);
        toggle->setChecked(true);
        toggle->setFixedSize(16, 16);
        toggle->setCursor(Qt::PointingHandCursor);
        toggle->setText(QString::fromLatin1(kPreviewNames[i]));
        toggle->setToolTip(QStringLiteral("Toggle %1 channel").arg(QString::fromLatin1(kPreviewNames[i])));
        // There are three colours for four buttons; the limit keeps index 3 inside the array by
        // reusing the last one.
        const QColor colour = kControlColors[std::min(i, 2)];
        toggle->setStyleSheet(QString::fromLatin1(kToggleStyle).arg(colour.darker(118).name(), colour.name()));
        // Preview is the source at the start and has no fourth channel; onSourceChanged shows this
        // button for RAW.
        if (i == 3) toggle->hide();
        controls->addWidget(toggle, 0, Qt::AlignHCenter);
        // Connected after setChecked(true), so building the buttons does not call
        // onChannelToggled.
        connect(toggle, &QToolButton::toggled, this, [this, i](bool checked) { onChannelToggled(i, checked); });
        m_channelToggles[static_cast<size_t>(i)] = toggle;
    }
    m_brightnessIcon = new QLabel(QStringLiteral("☀"), display);
    m_brightnessIcon->setObjectName(QStringLiteral("scopeBrightnessIcon"));
    m_brightnessIcon->setAlignment(Qt::AlignCenter);
    m_brightnessIcon->setAttribute(Qt::WA_TranslucentBackground);
    m_brightnessIcon->setToolTip(QStringLiteral("Trace brightness"));
    controls->addWidget(m_brightnessIcon);
    m_brightnessSlider = new QSlider(Qt::Vertical, display);
    m_brightnessSlider->setObjectName(QStringLiteral("scopeBrightnessSlider"));
    m_brightnessSlider->setCursor(Qt::PointingHandCursor);
    m_brightnessSlider->setRange(0, 100);
    m_brightnessSlider->setValue(ScopeCanvas::kDefaultBrightness);
    m_brightnessSlider->setFixedWidth(16);
    m_brightnessSlider->setMinimumHeight(64);
    m_brightnessSlider->setMaximumHeight(104);
    m_brightnessSlider->setToolTip(QStringLiteral("Waveform brightness"));
    controls->addWidget(m_brightnessSlider, 0, Qt::AlignHCenter);
    controls->addStretch();
    displayLayout->addLayout(controls);
    layout->addWidget(display, 1);

    // These connections come last on purpose: adding the first item to an empty combo box already
    // changes its current index, and the handlers use the canvas, the buttons and the brightness
    // controls. The start values are therefore not sent through the handlers, and the setup above
    // must match Preview and the first mode by itself.
    connect(m_sourceCombo, &QComboBox::currentIndexChanged, this, &ScopeWidget::onSourceChanged);
    connect(m_modeCombo, &QComboBox::currentIndexChanged, this, &ScopeWidget::onModeChanged);
    connect(m_brightnessSlider, &QSlider::valueChanged, m_canvas, &ScopeCanvas::setBrightness);
}

bool ScopeWidget::rawSelected() const {
    return m_sourceCombo != nullptr && m_sourceCombo->currentData().toBool();
}

void ScopeWidget::onChannelToggled(int index, bool checked) {
    // In Preview a change of the fourth button is not passed on; onSourceChanged sends its state
    // once RAW is chosen.
    if (rawSelected() || index < 3) m_canvas->setChannelEnabled(index, checked);
    m_canvas->update();
}

void ScopeWidget::onSourceChanged(int index) {
    const bool raw = m_sourceCombo->itemData(index).toBool();
    emit rawSourceSelected(raw);
    m_canvas->setRawSource(raw);
    m_canvas->update();
    if (auto* info = findChild<QLabel*>(QStringLiteral("scopeRawInfo"))) info->setVisible(raw);
    // The checked state belongs to the button's position, not to the channel name. If B is
    // switched off in Preview, a change to RAW switches off G2, which has the same index 2.
    const char* const* names = raw ? kRawNames : kPreviewNames;
    for (int i = 0; i < 4; ++i) {
        QToolButton* toggle = m_channelToggles[static_cast<size_t>(i)];
        const bool visible = !(i == 3 && !raw);
        toggle->setVisible(visible);
        toggle->setText(QString::fromLatin1(names[i]));
        toggle->setToolTip(QStringLiteral("Toggle %1 channel").arg(QString::fromLatin1(names[i])));
        // In Preview the loop ends at the hidden fourth button, so the canvas keeps its last
        // setting for that channel.
        if (!visible) break;
        m_canvas->setChannelEnabled(i, toggle->isChecked());
    }
}

void ScopeWidget::onModeChanged(int index) {
    m_canvas->setDisplayMode(index);
    m_canvas->update();
    // Modes 0 and 1 are the waveforms; the brightness controls are hidden for the histograms.
    const bool waveform = index == 0 || index == 1;
    m_brightnessIcon->setVisible(waveform);
    m_brightnessSlider->setVisible(waveform);
}

void ScopeWidget::setScopeData(const core::ScopeData& data) { m_canvas->setScopeData(data); }

void ScopeWidget::setRawScopeData(const core::RawScopeData& data) {
    m_canvas->setRawScopeData(data);
    // The canvas has the record by now whichever source is chosen, but the label is refreshed only
    // for RAW. After a switch to RAW it shows its last text until the next record arrives.
    if (!rawSelected()) return;
    auto* info = findChild<QLabel*>(QStringLiteral("scopeRawInfo"));
    if (info == nullptr) return;
    // The uint64_t start value makes the sum run in 64 bits whatever the type of the bins. The
    // minimum of 1 avoids a division by zero for an empty histogram. With 1,000,000 samples, 4,000
    // below black give 0.4%.
    const uint64_t total =
        std::max<uint64_t>(1, std::accumulate(data.histogram.begin(), data.histogram.end(), uint64_t{0}));
    const double below = 100.0 * static_cast<double>(data.belowBlackCount) / static_cast<double>(total);
    const double clipped = 100.0 * static_cast<double>(data.clippedCount) / static_cast<double>(total);
    info->setText(QStringLiteral("%1-bit · BL %2 · WL %3 · <BL %4% · Clip %5%")
                      .arg(data.bitDepth)
                      .arg(data.blackCode[0])
                      .arg(data.whiteCode)
                      .arg(below, 0, 'f', 1)
                      .arg(clipped, 0, 'f', 1));
}

void ScopeWidget::clearScopeData() {
    m_canvas->clearData();
    if (auto* info = findChild<QLabel*>(QStringLiteral("scopeRawInfo"))) info->clear();
}

int ScopeWidget::preferredHeight() const {
    // The widget's limits of 262 and 328 narrow the formula's range: a width of 520 gives 302 and
    // is kept, a width of 260 gives 219 and becomes 262.
    const int height = width() > 0 ? scopePanelHeightForWidth(width()) : kHeightWithoutWidth;
    return std::clamp(height, minimumHeight(), maximumHeight());
}

bool ScopeWidget::scopeVisible() const {
    const QWidget* top = window();
    return top != nullptr && top->isVisible() && isVisible();
}

QSize ScopeWidget::sizeHint() const {
    // The hint follows the parent's width, not the widget's own. The width is raised to at least
    // 220, while the height is worked out from the parent's width as it is.
    const int w = parentWidget() != nullptr ? parentWidget()->width() : 260;
    if (w <= 0) return QSize(220, kHeightWithoutWidth);
    return QSize(std::max(w, 220), scopePanelHeightForWidth(w));
}

int ScopeWidget::heightForWidth(int width) const {
    // Unlike preferredHeight, this does not apply the widget's height limits.
    return width > 0 ? scopePanelHeightForWidth(width) : kHeightWithoutWidth;
}

void ScopeWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit scopeVisibilityChanged(scopeVisible());
}

void ScopeWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hide that comes from the window system, as on minimising, can leave isVisible() true, so
    // the value sent is a fixed false instead of scopeVisible().
    emit scopeVisibilityChanged(false);
}

}  // namespace quorvex::app::ui
