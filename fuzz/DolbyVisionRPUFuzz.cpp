// Feeds arbitrary bytes to the Dolby Vision RPU decoder as the RPUs of one stream: the input is
// split at Annex-B start codes (00 00 00 01, the layout of RPU files), each piece has its
// emulation-prevention bytes removed and goes to one shared decoder, so mappings reused across
// RPUs are exercised too. Refusals are expected; a crash, sanitizer report or hang is a fault.
#include "video/dolbyvision/DolbyVisionContainerReader.h"
#include "video/dolbyvision/DolbyVisionRPUDecoder.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shrinkwell;
    static const std::uint8_t start[] = {0, 0, 0, 1};
    const std::uint8_t* end = data + size;
    DolbyVisionRPUDecoder decoder;
    const std::uint8_t* at = data;
    while (at < end) {
        const std::uint8_t* next = std::search(at, end, std::begin(start), std::end(start));
        auto rbsp = DolbyVisionContainerReader::unescaped(ByteView(at, std::size_t(next - at)));
        try {
            auto frame = decoder.decode(rbsp);
            auto lines = frame.lines;
            lines.insert(lines.end(), frame.extensions.begin(), frame.extensions.end());
            (void)DolbyVisionRPUDecoder::Frame::hash(lines);
        } catch (const DolbyVisionRPUDecoder::DecodeError&) {
        } catch (const RBSPBitReader::ReadError&) {
        }
        at = next == end ? end : next + 4;
    }
    return 0;
}
