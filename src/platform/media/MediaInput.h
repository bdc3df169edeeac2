#pragma once
// Opening media files for libavformat so that a pipe, a device or a folder named like a video can
// never block whoever opens it: thumbnails, players, checks and readers all open through here.
#include "platform/media/Libav.h"
#include "platform/media/input/HeldInput.h"

#include <filesystem>

namespace shrinkwell::media {

// Opens `file` and reads its streams' facts, by the rule of openHeldInput. `prepared` is a context the
// caller made (with its interrupt callback) or null; it is freed when opening fails. Throws MediaError,
// whose text is notRegularFileText for a pipe, a device or a socket.
InputPtr openInput(const std::filesystem::path& file, AVFormatContext* prepared = nullptr);

} // namespace shrinkwell::media
