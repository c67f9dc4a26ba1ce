// The time text of a frame count at a frame rate, as the time bar and the status line show it.
// Stateless; any thread.
#pragma once

#include <QString>
#include <QtGlobal>

namespace quorvex::app {

// A frame rate of 0.1 or less (or not a number) counts as 24.
double EffectiveFrameRate(double fps);
// The duration of frames at the rate in hundredths of a second, rounded half away from zero.
quint64 FrameDurationCentiseconds(quint64 frames, double fps);

// "hh:mm:ss" from one hour or when forceHours is set; otherwise "mm:ss" from one minute unless
// fractional is set; otherwise "mm:ss.cc". Fields are zero-filled to two digits (hours may take
// more).
QString FormatFrameDuration(quint64 frames, double fps, bool forceHours, bool fractional);

}  // namespace quorvex::app
