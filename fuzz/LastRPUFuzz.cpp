// Feeds arbitrary bytes to the search for a sample's RPU: the first byte chooses the NAL length
// size (1 to 4), the rest is one video sample. The RPU found, if any, is decoded as well.
// Refusals are expected; a crash, sanitizer report or hang is a fault.
#include "video/dolbyvision/DolbyVisionContainerReader.h"
#include "video/dolbyvision/DolbyVisionRPUDecoder.h"
#include "video/movie/MovieSampleTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shrinkwell;
    if (size == 0) return 0;
    const int lengthSize = data[0] % 4 + 1;
    ByteView sample(data + 1, size - 1);
    try {
        auto rpu = DolbyVisionContainerReader::lastRPU(sample, 0, std::int64_t(sample.size()), lengthSize);
        if (rpu) {
            DolbyVisionRPUDecoder decoder;
            (void)decoder.decode(*rpu);
        }
    } catch (const MovieSampleTable::ReadError&) {
    } catch (const DolbyVisionRPUDecoder::DecodeError&) {
    } catch (const RBSPBitReader::ReadError&) {
    }
    return 0;
}
