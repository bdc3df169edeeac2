#pragma once
// Opening media files for libavformat so that a pipe, a device or a folder named like a video can
// never block whoever opens it: thumbnails, players, checks and readers all open through here.
#include "platform/media/Libav.h"

#include <filesystem>

namespace shrinkwell::media {

// What MediaError says of a path that holds a pipe, a device or a socket.
inline constexpr const char* notRegularFileText = "Not a regular file (a pipe, a device or a socket)";

// Opens `file` and reads its streams' facts. The file is opened without blocking and kept only when it
// is a regular file; libavformat then reads that very descriptor, so nothing put at the path later is
// read, while the path's name still helps it tell the format. `prepared` is a context the caller made
// (with its interrupt callback) or null; it is freed when opening fails. Throws MediaError.
InputPtr openInput(const std::filesystem::path& file, AVFormatContext* prepared = nullptr);

} // namespace shrinkwell::media
