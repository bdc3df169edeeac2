// Feeds arbitrary bytes to the HEIF item reader and writer and to the JPEG MPF index. Any crash,
// sanitizer report, hang or large allocation is a fault; a ParseError is the expected refusal.
#include "platform/image/HeifFile.h"
#include "platform/image/MpfIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shrinkwell;
    (void)MpfIndex::auxiliaryImages(std::span(data, size));
    try {
        HeifFile file = HeifFile::parse(Bytes(data, data + size));
        (void)file.primaryOrientation();
        std::size_t visited = 0;
        for (const auto& item : file.items()) {
            if (++visited > 64) break; // the lookups are linear; a few items exercise them
            (void)file.auxiliaryType(item.id);
            (void)file.referencing("auxl", item.id);
            (void)file.referencedBy("dimg", item.id);
            try {
                (void)file.data(item.id);
            } catch (const HeifFile::ParseError&) {
            }
        }
        HeifFile again = HeifFile::parse(file.serialize());
        (void)again.items();
    } catch (const HeifFile::ParseError&) {
    }
    return 0;
}
