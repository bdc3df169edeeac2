// Every reader of a user's media file by name, from the photo store's facts to the originals'
// camera labels: a pipe, a device or a folder named like a photo or a video reads as nothing, at
// once, instead of holding a worker or Quit.
#include "archive/OriginalFactsReader.h"
#include "platform/image/CameraFacts.h"
#include "platform/image/ImageFile.h"
#include "platform/image/ImagePreview.h"
#include "platform/photos/FileFacts.h"
#include "runtime/Sha256.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;

namespace {

struct Reader {
    std::string name;
    // True when the reader found anything in the file; refusing by exception counts as nothing.
    std::function<bool(const fs::path&)> reads;
};

const std::vector<Reader>& readers() {
    static const std::vector<Reader> all = {
        {"readFileFacts", [](const fs::path& f) { return photos::readFileFacts(f).isReadable(); }},
        {"cameraOf", [](const fs::path& f) { return OriginalFactsReader::cameraOf(f) != OriginalFactsReader::CameraAndLens{}; }},
        {"imageCamera", [](const fs::path& f) { return OriginalFactsReader::imageCamera(f).has_value(); }},
        {"videoCamera", [](const fs::path& f) { return OriginalFactsReader::videoCamera(f) != OriginalFactsReader::CameraAndLens{}; }},
        {"CameraFacts::read", [](const fs::path& f) { return CameraFacts::read(f).has_value(); }},
        {"ImageFile::open", [](const fs::path& f) { return ImageFile::open(f).has_value(); }},
        {"ImagePreview::decode",
         [](const fs::path& f) { return ImagePreview::decode(f, 64, ImagePreview::Quality::final, {}).has_value(); }},
        {"sha256FileHex", [](const fs::path& f) { return !sha256FileHex(f).empty(); }},
    };
    return all;
}

bool readsAnything(const Reader& reader, const fs::path& file) {
    try {
        return reader.reads(file);
    } catch (const std::exception&) {
        return false;
    }
}

// Whether `reader` gave up on `file` within a few seconds, and read nothing. A reader that reads a
// device for ever is left running on its own thread, which the process ends, so a broken rule fails
// instead of hanging the suite.
bool readsNothingPromptly(const Reader& reader, const fs::path& file) {
    auto result = std::make_shared<std::promise<bool>>();
    auto answered = result->get_future();
    std::thread([reader, file, result] { result->set_value(!readsAnything(reader, file)); }).detach();
    return answered.wait_for(std::chrono::seconds(5)) == std::future_status::ready && answered.get();
}

TEST(MediaReaders, PipesDevicesAndFoldersNamedLikeMediaReadAsNothingAtOnce) {
    TempDir dir;
    for (const std::string extension : {".heic", ".jpg", ".mov"}) {
        const fs::path device = dir / ("device" + extension);
        const fs::path folder = dir / ("folder" + extension);
        fs::create_symlink("/dev/zero", device);
        fs::create_directory(folder);
        for (const auto& reader : readers()) {
            SCOPED_TRACE(reader.name + extension);
            const fs::path pipe = dir / (reader.name + extension);
            EXPECT_TRUE(returnsPromptlyOnFifo(pipe, [&] { EXPECT_FALSE(readsAnything(reader, pipe)); }));
            EXPECT_TRUE(readsNothingPromptly(reader, device));
            EXPECT_FALSE(readsAnything(reader, folder));
        }
    }
}

} // namespace
