#pragma once
// Opening media files for libavformat so that a pipe, a device or a folder named like a video can
// never block whoever opens it: every reader of media, whatever its layer, opens through here.
extern "C" {
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <string>

namespace shrinkwell::media {

// What a reader says of a path that holds a pipe, a device or a socket.
inline constexpr const char* notRegularFileText = "Not a regular file (a pipe, a device or a socket)";

// The code openHeldInput gives for such a path.
inline constexpr int notRegularFileError = FFERRTAG('N', 'R', 'E', 'G');

// Opens `file` for libavformat into `*format`, which is a context the caller prepared (with its
// interrupt callback) or null. The file is opened without blocking and kept only when it is a
// regular file; libavformat then reads that very descriptor, so nothing put at the path later is
// read, while the path's name still helps it tell the format. The streams' facts are not read.
// Returns 0, or a negative libav code (notRegularFileError, or an errno's) with `*format` freed.
int openHeldInput(AVFormatContext** format, const std::filesystem::path& file);

// Closes a context that openHeldInput opened, with its reader; sets `*format` to null.
void closeHeldInput(AVFormatContext** format);

// libav's words for `code`, notRegularFileText for notRegularFileError.
std::string inputErrorText(int code);

} // namespace shrinkwell::media
