/*
 * Turns an iostream open mode into open(2) flags, so close-on-exec is set by the same call that
 * creates the descriptor.
 */
#include "runtime/UninheritedFile.h"

#include <fcntl.h>

namespace shrinkwell {

int openUninherited(const std::filesystem::path& path, std::ios::openmode mode) {
    int flags = O_CLOEXEC;
    if (mode & std::ios::out) {
        flags |= (mode & std::ios::in ? O_RDWR : O_WRONLY) | O_CREAT;
        // in|out without trunc keeps the old content; out alone empties the file.
        if (mode & std::ios::app) flags |= O_APPEND;
        else if (mode & std::ios::trunc || !(mode & std::ios::in)) flags |= O_TRUNC;
    } else {
        flags |= O_RDONLY;
    }
    return ::open(path.c_str(), flags, 0666);
}

} // namespace shrinkwell
