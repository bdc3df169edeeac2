// Feeds arbitrary bytes to the movie box reader and the sample table, both as a whole file and as
// the payload of a movie box. Any crash, sanitizer report, hang or large allocation is a fault.
#include "video/movie/MovieSampleTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shrinkwell;
    ByteView input(data, size);
    auto readPayload = [](ByteView moov, std::uint64_t fileSize) {
        (void)MovieStructure::tracks(moov);
        (void)MovieStructure::metadataValues(moov);
        try {
            (void)MovieSampleTable::fromMovieBox(moov, fileSize);
        } catch (const MovieSampleTable::ReadError&) {
        }
    };
    try {
        auto box = MovieStructure::movieBox(input, "fuzz.mov");
        readPayload(box.payload, box.fileSize);
    } catch (const MovieStructure::ReadError&) {
    }
    readPayload(input, size);
    return 0;
}
