#pragma once
// Shared pieces of the Live Photo tests: the tools, and movies made box by box with exactly the
// metadata a test needs. Real phone files come through photoFixture.
#include "../../platform/image/ImageFixtures.h"
#include "Boxes.h"
#include "TestSupport.h"
#include "tools/Toolchain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace shrinkwell::test {

inline const std::optional<Toolchain>& liveTools() {
    static const std::optional<Toolchain> tools = []() -> std::optional<Toolchain> {
        try {
            return Toolchain::discover();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }();
    return tools;
}

#define SKIP_WITHOUT_TOOLS()                                                                         \
    if (!liveTools()) GTEST_SKIP() << "ffmpeg, ffprobe or ExifTool is not installed"

// One item of a movie's keys/ilst table: its key (in the "mdta" space), data type and value.
struct KeyItem {
    std::string key;
    std::uint32_t dataType = 1;
    std::string value;
};

// A movie file holding only a movie box with a metadata table of these items (nothing to play).
inline std::string movieWithKeys(const std::vector<KeyItem>& items) {
    using namespace boxes;
    std::string keys, list;
    std::uint32_t index = 1;
    for (const auto& item : items) {
        keys += box("mdta", item.key);
        list += box(be32(index++), box("data", be32(item.dataType) + be32(0) + item.value));
    }
    std::string meta = box("meta", hdlr("mdta") + fullBox("keys", 0, be32(std::uint32_t(items.size())) + keys) +
                                       box("ilst", list));
    return box("ftyp", "qt  " + be32(0) + "qt  ") + box("moov", mvhd(600) + meta);
}

} // namespace shrinkwell::test
