// libFuzzer target for clip opening and frame decoding: any bytes may come in; open failures and
// decode errors are fine, crashes, hangs and unbounded allocations are not.
//
// The input is used twice: whole, as a clip file through the decoder; and, after a 2-byte
// geometry prefix, as one frame through both decode paths, which must agree whenever both
// succeed.
//
// One input stays cheap (a million inputs in ten minutes): the clip file lives in memory, the
// decoder runs on one thread with a one-slot ring, and a clip is opened only when its header's
// frame fits kMaxFuzzFrameSamples or lies beyond the decoder's own limit (refused before any
// allocation). Opening allocates the ring up front, so a header claiming a large frame would
// cost that memory on every input even when the file holds no frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/decoder/qvxc_bit_reader.h"
#include "core/decoder/qvxc_format.h"
#include "core/decoder/qvxc_group_decode.h"
#include "core/decoder/qvxc_rebuilt_decoder.h"
#include "core/decoder/qvxc_rebuilt_decoder_adapter.h"
#include "core/interfaces/cinemadng_header.h"
#include "fuzz/fuzz_scratch.h"

namespace {

constexpr uint64_t kMaxFuzzFrameSamples = uint64_t{1} << 16;

void configureCheapDecoder() {
    quorvex::fuzz::quietFuzzLogging();
    ::setenv("QUORVEX_REBUILT_DECODE_THREADS", "1", 1);
    ::setenv("QUORVEX_REBUILT_RAW_BUFFER_RING", "1", 1);
}

bool cheapToOpen(const uint8_t* data, size_t size) {
    using quorvex::core::QvxcRebuiltDecoder;
    CINEMADNG_HEADER header;
    if (size < quorvex::core::qvxc::kHeaderRecordBytes ||
        !header.readFrom(data, quorvex::core::qvxc::kHeaderRecordBytes)) {
        return true;
    }
    const uint64_t samples = uint64_t{header.width} * header.height;
    return samples <= kMaxFuzzFrameSamples || samples > QvxcRebuiltDecoder::kMaxFrameSamples;
}

void decodeAsClip(const uint8_t* data, size_t size) {
    if (!cheapToOpen(data, size)) return;
    static const std::string path = (quorvex::fuzz::fuzzScratchFolder() / "clip.qvxc").string();
    quorvex::fuzz::writeFuzzInput(path, data, size);
    quorvex::core::QvxcRebuiltDecoderAdapter adapter;
    if (!adapter.open(path)) return;
    // A frame still held keeps its ring slot; each decode gets a fresh frame so one slot does.
    for (int i = 0; i < 8; ++i) {
        quorvex::core::RawFrame frame;
        if (!adapter.decodeNextFrame(frame)) break;
    }
    adapter.seek(adapter.getFrameCount() - 1);
    quorvex::core::RawFrame last;
    adapter.decodeNextFrame(last);
}

void decodeAsFrame(const uint8_t* data, size_t size) {
    using namespace quorvex::core;
    if (size < 2) return;
    const uint16_t width = static_cast<uint16_t>(8 * (1 + data[0] % 32));
    const uint16_t height = static_cast<uint16_t>(8 * (1 + data[1] % 16));
    data += 2;
    size -= 2;
    QvxcFramePlan plan;
    buildQvxcFramePlan(QvxcFormat::fromSize(width, height), plan);
    const auto& params = qvxcGroupDecodeParams();
    std::vector<uint16_t> sequential(size_t{width} * height, 0), packets(size_t{width} * height, 0);
    QvxcBitReader reader(data, size);
    DecodeFailureLocation where;
    const bool sequentialOk = decodeQvxcFrameSequential(params, plan, reader, sequential.data(), where);
    const bool packetsOk = decodeQvxcChunkRange(params, plan, data, size, packets.data(), 0,
                                                plan.chunks.size(), false, nullptr);
    // The sequential path also wants the last padding; only the samples must agree.
    if (sequentialOk && packetsOk && sequential != packets) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool configured = [] {
        configureCheapDecoder();
        return true;
    }();
    (void)configured;
    decodeAsClip(data, size);
    decodeAsFrame(data, size);
    return 0;
}
