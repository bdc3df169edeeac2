// Feeds arbitrary text to the reader of ffprobe's JSON report, which promises never to throw.
// Any crash, sanitizer report or exception is a fault.
#include "model/media/FfprobeReport.h"
#include "runtime/Json.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shrinkwell;
    auto report = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!report) return 0;
    (void)FfprobeReport::parse(*report, static_cast<std::int64_t>(size));
    (void)FfprobeReport::parse(*report, std::nullopt);
    return 0;
}
