// Desqueeze ratios as the settings panel handles them: texts with exactly two decimals between
// 1.00 and 2.50, nine built-ins and the user's own, sorted by value wherever a whole list is
// shown or stored. No widgets here.
#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace quorvex::app::ui {

inline constexpr std::array<const char*, 9> kAnamorphicFactorDefaults = {
    "1.00", "1.25", "1.30", "1.33", "1.50", "1.65", "1.80", "1.85", "2.00"};

// Item data of the last entry of the ratio combo, which opens the ratio popup.
inline constexpr const char* kAddCustomRatioData = "__add_custom__";

inline constexpr double kMinDesqueezeRatio = 1.0;
inline constexpr double kMaxDesqueezeRatio = 2.5;

// The value with exactly two decimals ("1.4" reads as 1.40).
QString CanonicalRatioText(double value);
// One of the nine built-ins, character for character.
bool IsBuiltInRatio(const QString& text);
// The stored custom ratios as they load: parseable, within 1.00..2.50, canonical, no built-ins,
// no repeats, in stored order.
QStringList CustomRatiosFromStored(const QStringList& stored);
// A copy sorted ascending by value.
QStringList SortedByRatioValue(QStringList ratios);
// The built-ins and every custom ratio not among them, sorted by value.
QStringList FullRatioList(const QStringList& customRatios);
// The message for text typed as a new ratio; empty when it is a complete ratio in range.
QString ValidateTypedRatio(const QString& text);

}  // namespace quorvex::app::ui
