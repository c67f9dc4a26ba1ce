// A RAW-domain corrector that changes decoded Bayer frames in place before they reach the image
// pipeline. Consumers hold it through shared ownership and call it from several threads at once;
// each implementation protects its own state.
#pragma once

#include "core/interfaces/raw_frame.h"

namespace quorvex::core {

class RowWorkers;

class RawPostProcessor {
public:
    virtual ~RawPostProcessor() = default;

    // Whether process() would do anything at all; callers skip process() when false.
    virtual bool isEnabled() const = 0;
    // Corrects the frame's samples in place. True when the correction ran (a servo precheck may
    // still have found nothing to change); false when the frame was left as it was.
    virtual bool process(RawFrame& frame) = 0;
    // process() with the frame's rows shared among the workers where the correction allows it;
    // the same samples as process(). By default process() on the calling thread alone.
    virtual bool processOnWorkers(RawFrame& frame, RowWorkers& workers) {
        (void)workers;
        return process(frame);
    }
    // True when, for a frame whose data is a buffer apart from its sourceData, process() reads
    // only sourceData and on success writes every sample of data: a caller may then hand it a
    // buffer without copying the source into it first (on failure data is to be ignored).
    // False by default: data must hold the samples to correct.
    virtual bool writesEverySampleFromSource() const { return false; }
};

}  // namespace quorvex::core
