/*
 * Keeps anamorphic ratios as text with two decimals, so that equal ratios have equal strings and
 * duplicates can be found by comparing text. Stored lists are cleaned into that form, merged with
 * the built-in ratios and sorted by value; typed input is checked separately and answered with an
 * error message, or an empty string when it is acceptable.
 */
#include "app/ui/desqueeze_ratios.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>

namespace quorvex::app::ui {

// For example, 1.5 becomes "1.50" and 2 becomes "2.00".
QString CanonicalRatioText(double value) { return QString::number(value, 'f', 2); }

bool IsBuiltInRatio(const QString& text) {
    return std::any_of(kAnamorphicFactorDefaults.begin(), kAnamorphicFactorDefaults.end(),
                       [&](const char* builtIn) { return text == QLatin1String(builtIn); });
}

QStringList CustomRatiosFromStored(const QStringList& stored) {
    QStringList ratios;
    for (const QString& text : stored) {
        bool ok = false;
        const double value = text.toDouble(&ok);
        // Unreadable or out-of-range entries are skipped without a message, and the rest of the
        // list is still used.
        if (!ok || value < kMinDesqueezeRatio || value > kMaxDesqueezeRatio) continue;
        const QString canonical = CanonicalRatioText(value);
        // Compared after formatting: stored "1.5" and "1.50" both become "1.50", so the second is
        // dropped.
        if (IsBuiltInRatio(canonical) || ratios.contains(canonical)) continue;
        ratios.append(canonical);
    }
    return ratios;
}

// Takes the list by value, so the caller's copy keeps its order.
QStringList SortedByRatioValue(QStringList ratios) {
    std::sort(ratios.begin(), ratios.end(),
              [](const QString& a, const QString& b) { return a.toDouble() < b.toDouble(); });
    return ratios;
}

QStringList FullRatioList(const QStringList& customRatios) {
    QStringList ratios;
    for (const char* builtIn : kAnamorphicFactorDefaults) ratios.append(QString::fromLatin1(builtIn));
    // Matching is by text, so custom ratios should already be in the two-decimal form.
    for (const QString& custom : customRatios)
        if (!ratios.contains(custom)) ratios.append(custom);
    return SortedByRatioValue(ratios);
}

QString ValidateTypedRatio(const QString& text) {
    static const QRegularExpression complete(QStringLiteral("^\\d(?:\\.\\d{1,2})?$"));
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // Uses the main window's translation context, so the messages are looked up among its texts.
    const auto tr = [](const char* message) {
        return QCoreApplication::translate("quorvex::app::ui::MainWindow", message);
    };
    if (trimmed.isEmpty() || !ok || !complete.match(trimmed).hasMatch())
        return tr("Ratio must be a number with up to 2 decimals");
    if (value < kMinDesqueezeRatio || value > kMaxDesqueezeRatio) return tr("Ratio must be 1.00-2.50");
    return {};
}

}  // namespace quorvex::app::ui
