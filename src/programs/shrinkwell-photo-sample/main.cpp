// shrinkwell-photo-sample: encodes one photo the way a photo job does and prints the two sizes.
//   shrinkwell-photo-sample SOURCE COPY QUALITY [MAX_PIXELS]
// Prints {"sourceBytes":N,"outputBytes":N} on standard output. The photo-size measuring runs it as a
// child: an encoder inside a picture cannot be stopped, a child can, so Stop and Quit end a sample at
// once and its encoder's memory goes with it. Errors are one sentence on standard error and exit 1.
#include "photo/PhotoEncoder.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

using namespace shrinkwell;

namespace {

template <class Number>
std::optional<Number> number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char** argv) {
    const auto quality = argc >= 4 ? number<double>(argv[3]) : std::nullopt;
    const auto maxPixels = argc == 5 ? number<std::int64_t>(argv[4]) : std::nullopt;
    if ((argc != 4 && argc != 5) || !quality || !(*quality >= 0 && *quality <= 1) || (argc == 5 && !maxPixels)) {
        std::fputs("Usage: shrinkwell-photo-sample SOURCE COPY QUALITY [MAX_PIXELS]\n", stderr);
        return 2;
    }
    try {
        const auto result = PhotoEncoder::encode(argv[1], argv[2], *quality, maxPixels);
        std::printf("{\"sourceBytes\":%lld,\"outputBytes\":%lld}\n", static_cast<long long>(result.sourceBytes),
                    static_cast<long long>(result.outputBytes));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
