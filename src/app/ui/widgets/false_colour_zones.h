// The false-colour exposure zones of the display shader ("display.frag"), in C++ so the table
// can be checked and the shader compared against it.
#pragma once

namespace quorvex::app::ui {

struct DisplayColour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// The zone colour of a displayed (sRGB-encoded) colour: Rec.709 IRE of its brightest channel and
// of its luma pick the zone; outside the zones the displayed luma as grey.
DisplayColour falseColourOf(DisplayColour displayed, float gamma = 2.2f);

}  // namespace quorvex::app::ui
