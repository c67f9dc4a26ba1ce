// The interface through which the player and the exporters drive the GPU image signal processor,
// and the look record it develops frames with.
#pragma once

#include <cstdint>

#include "core/interfaces/raw_frame.h"

namespace quorvex::core {

struct RGBFrame;

class ISPProcessor {
public:
    struct ISPParams {
        float exposure = 0.0f;    // stops; linear values x 2^exposure after the colour matrix
        float lightness = 0.0f;   // -100..100, tone-curve lift or drop in display space
        float contrast = 0.0f;    // -100..100, around a mid pivot in display space
        float saturation = 0.0f;  // -100..100, HSV saturation scale in display space
        float gamma = 2.2f;       // within 0.2 of 2.2: sRGB curve; else pure power 1/gamma
        float tint = 0.0f;        // green-magenta axis of the white-balance model
        int32_t whiteBalance = 6500;  // target colour temperature in kelvin
        int32_t programSelector = 0;  // 2 asks the strategy for its alternative program
    };

    virtual ~ISPProcessor() = default;
    // Creates the resources for frames of this size. Call on the thread whose context is current.
    virtual bool initialize(int width, int height) = 0;
    // Develops one frame into the output texture.
    virtual void process(const RawFrame& frame) = 0;
    // The texture the last successful process wrote (RGBA16F, source size); 0 when none.
    virtual unsigned getOutputTexture() const = 0;
    // Export read-back of the last processed frame.
    virtual bool readPixels(RGBFrame& frame) = 0;
    // Completes every read-back in flight; true when every one was delivered.
    virtual bool flush() = 0;
    // Takes effect at the next process.
    virtual void setParams(const ISPParams& params) = 0;
    virtual ISPParams getParams() const = 0;
};

using ISPParams = ISPProcessor::ISPParams;

}  // namespace quorvex::core
