// libFuzzer target for clip opening and frame decoding: any bytes may come in; open failures and
// decode errors are fine, crashes, hangs and unbounded allocations are not.
//
// The input is used twice: whole, as a clip file through the decoder; and, after a 2-byte
// geometry prefix, as one frame through both decode paths, which must agree whenever both
// succeed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/decoder/qvxc_bit_reader.h"
#include "core/decoder/qvxc_group_decode.h"
#include "core/decoder/qvxc_rebuilt_decoder_adapter.h"
#include "core/utils/logger.h"

namespace {

const std::string& scratchPath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("quorvex_fuzz_qvxc_" + std::to_string(getpid()) + ".qvxc"))
            .string();
    return path;
}

void decodeAsClip(const uint8_t* data, size_t size) {
    {
        std::ofstream file(scratchPath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    quorvex::core::QvxcRebuiltDecoderAdapter adapter;
    if (!adapter.open(scratchPath())) return;
    quorvex::core::RawFrame frame;
    for (int i = 0; i < 8 && adapter.decodeNextFrame(frame); ++i) {
    }
    adapter.seek(adapter.getFrameCount() - 1);
    adapter.decodeNextFrame(frame);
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
    static const bool quiet = [] {
        g_enable_console_sink = false;
        return true;
    }();
    (void)quiet;
    decodeAsClip(data, size);
    decodeAsFrame(data, size);
    return 0;
}
