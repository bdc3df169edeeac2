/*
 * Opens a media file and probes its streams, returning an owner whose deleter calls
 * closeHeldInput.
 */
#include "platform/media/MediaInput.h"

#include "platform/media/MediaAsset.h"

namespace fs = std::filesystem;

namespace shrinkwell::media {

void InputClose::operator()(AVFormatContext* format) const { closeHeldInput(&format); }

InputPtr openInput(const fs::path& file, AVFormatContext* prepared) {
    AVFormatContext* raw = prepared;
    if (const int rc = openHeldInput(&raw, file); rc < 0) throw MediaError(inputErrorText(rc));
    // Ownership starts before the probe, so a throw there still closes the input.
    InputPtr input(raw);
    checked(avformat_find_stream_info(input.get(), nullptr));
    return input;
}

} // namespace shrinkwell::media
