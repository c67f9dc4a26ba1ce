// Output placement, desqueeze axis and playback mode values shared by the clip settings, the
// export transform and the main window. Stored as 32-bit integers in UIParams.
#pragma once

#include <cstdint>

// How a picture of the source aspect is placed into an output of another aspect.
enum class emFitRule : int32_t {
    Fit = 0,   // whole picture inside, letter- or pillar-boxed
    Fill = 1,  // stretched to the output size
    Crop = 2,  // scaled to cover, overflow cropped
};

// The axis the desqueeze ratio stretches.
enum class emAnamorphicSqueezeDirection : int32_t {
    Off = 0,
    Vertical = 1,    // display aspect width / (height x f)
    Horizontal = 2,  // display aspect width x f / height
};

// What happens at the end of the range.
enum class emPlaybackMode : int32_t {
    Single = 0,    // stop and park at the range end
    ListLoop = 1,  // go on with the next clip of the active list
    LoopClip = 2,  // restart the range (from its end in reverse)
};

// The texts shown to the user; null for a value outside the enumeration.
constexpr const char* FitRuleLabel(int32_t value) {
    switch (value) {
    case 0: return "Fit";
    case 1: return "Fill";
    case 2: return "Crop";
    default: return nullptr;
    }
}

constexpr const char* AnamorphicSqueezeDirectionLabel(int32_t value) {
    switch (value) {
    case 0: return "Off";
    case 1: return "Vertical";
    case 2: return "Horizontal";
    default: return nullptr;
    }
}

constexpr const char* PlaybackModeLabel(int32_t value) {
    switch (value) {
    case 0: return "Single";
    case 1: return "List Loop";
    case 2: return "Loop Clip";
    default: return nullptr;
    }
}
