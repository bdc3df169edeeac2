// Feeds arbitrary bytes, as XML or binary property lists, to the reader of an edit's property list
// (edit data comes from the photo library and from other applications' edits). Any crash,
// sanitizer report or hang is a fault; no adjustment is the expected refusal.
#include "library/PhotoEditTransfer.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shrinkwell;
    auto adjustment = PhotoEditTransfer::adjustment(std::string_view(reinterpret_cast<const char*>(data), size));
    if (adjustment) (void)PhotoEditTransfer::foreignEditorNote(*adjustment);
    return 0;
}
