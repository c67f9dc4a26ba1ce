// One application-wide tooltip window in the brand colours. It never takes focus and lets the
// mouse through; the main window's event filter shows and hides it. GUI thread only.
#pragma once

#include <QPoint>
#include <QString>

class QWidget;

namespace quorvex::app::ui {

// Shows text just below and right of globalPos, kept 4 px inside the available area of the
// anchor's screen (else the screen at globalPos). An empty text hides the tooltip.
void ShowStyledTooltip(QWidget* anchor, const QPoint& globalPos, const QString& text, bool dark);
// Hides the tooltip; nothing before it was first shown.
void HideStyledTooltip();
// Recolours the tooltip for the appearance; nothing before it was first shown.
void ApplyStyledTooltipTheme(bool dark);

}  // namespace quorvex::app::ui
