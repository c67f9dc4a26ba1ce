// The scopes panel: a mode and a source selector, the scope canvas with channel toggles and a
// trace brightness slider, and (with RAW scopes enabled) a line of RAW sensor-code diagnostics.
// The main window feeds it the preview window's scope records through queued connections and
// turns its two signals into the preview window's scope switches.
#pragma once

#include <QWidget>

#include <array>

#include "app/ui/widgets/scope_canvas.h"
#include "app/ui/widgets/scope_metatypes.h"

class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

namespace quorvex::app::ui {

class ScopeWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumHeight = 262;
    static constexpr int kMaximumHeight = 328;

    explicit ScopeWidget(QWidget* parent = nullptr);

    // Height the main window gives the panel at its current width.
    int preferredHeight() const;
    // The panel is on screen: its window is shown and it is visible in it.
    bool scopeVisible() const;
    // The source choice is the RAW histogram.
    bool rawSelected() const;

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

    ScopeCanvas* canvas() const { return m_canvas; }

public slots:
    void setScopeData(const quorvex::core::ScopeData& data);
    void setRawScopeData(const quorvex::core::RawScopeData& data);
    void clearScopeData();

signals:
    void rawSourceSelected(bool enabled);
    void scopeVisibilityChanged(bool visible);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onChannelToggled(int index, bool checked);
    void onSourceChanged(int index);
    void onModeChanged(int index);

    ScopeCanvas* m_canvas = nullptr;
    QComboBox* m_modeCombo = nullptr;
    QComboBox* m_sourceCombo = nullptr;
    QSlider* m_brightnessSlider = nullptr;
    QLabel* m_brightnessIcon = nullptr;
    std::array<QToolButton*, 4> m_channelToggles{};
};

// The panel height for a width: grows with the width between 219 and 374.
int scopePanelHeightForWidth(int width);

}  // namespace quorvex::app::ui
