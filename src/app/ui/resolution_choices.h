// The entries of the frame-resolution and export-resolution choices: sizes derived from the
// source, the fixed presets, the size keys they carry, and the encoder limits of export sizes.
// No widgets here; the main window fills its combos from these.
#pragma once

#include <QString>
#include <QVector>

namespace quorvex::app::ui {

// Item data keys of the two size combos.
inline constexpr const char* kSourceSizeKey = "0x0";
inline constexpr const char* kCustomSizeKey = "custom";
inline constexpr const char* kDesqueezedSizeKey = "desqueezed:";

inline constexpr int kMaxDesqueezedSide = 4608;
inline constexpr int kHardwareEncoderMaxSide = 4096;

struct SizeChoice {
    QString text;       // shown in the closed combo
    QString fullLabel;  // shown in the open list
    QString key;
    QString toolTip;
};

// Height of the source scaled to a new width: rounded, then made even by clearing the low bit.
int DerivedEvenHeight(int sourceWidth, int sourceHeight, int width);

// "Original", the 4K- and 2K-width entries the source allows, five presets and "Custom".
QVector<SizeChoice> FrameResolutionChoices(int sourceWidth, int sourceHeight);

// "Original" (with the frame size when known), "Desqueezed" when a desqueezed size is given
// (both sides above 0), then the four export presets.
QVector<SizeChoice> ExportResolutionChoices(int frameWidth, int frameHeight, int desqueezedWidth,
                                            int desqueezedHeight);

// A "WxH" key: exactly two parts around the x that read as decimal integers. Returns false
// otherwise (the outputs are then 0).
bool ParseSizeKey(const QString& key, int* width, int* height);

// What the encoder limits say about one export entry of the given size for export-format row
// formatId. The warnings about sizes over 4096 speak of hardware encoders, so they come only when
// the format's codec would be encoded by one (hardwareEncoder).
struct ExportSizeLimit {
    bool blocked = false;
    QString toolTip;  // empty for none
    QString reason;   // why it is blocked
};
ExportSizeLimit CheckExportSizeLimit(bool desqueezedEntry, int width, int height, int formatId,
                                     bool hardwareEncoder, bool intelIntegratedGpu);

}  // namespace quorvex::app::ui
