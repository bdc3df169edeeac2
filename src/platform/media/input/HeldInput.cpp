/*
 * Makes libavformat read through a descriptor opened here. openHeldInput() wraps the descriptor in
 * an AVIOContext whose callbacks are readHeld() and seekHeld(). The descriptor sits on the heap
 * behind the reader's opaque pointer, so freeReader() has to release it, both after a failed open
 * and from closeHeldInput().
 */
#include "platform/media/input/HeldInput.h"

#include "runtime/RegularFile.h"
#include "runtime/UniqueFd.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell::media {

namespace {

constexpr int readerBufferBytes = 32768; // what libavformat's own file reader uses

// The reader's end of a held descriptor: libavformat reads and seeks it through these.
int readHeld(void* opaque, std::uint8_t* buffer, int size) {
    const int fd = static_cast<UniqueFd*>(opaque)->get();
    for (;;) {
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(size));
        if (n > 0) return static_cast<int>(n);
        // libavformat expects the end of the file as an error code, not as a count of zero.
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

std::int64_t seekHeld(void* opaque, std::int64_t offset, int whence) {
    const int fd = static_cast<UniqueFd*>(opaque)->get();
    // A question about the file's size, not a move: it must not reach lseek or change the
    // position.
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? info.st_size : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

void freeReader(AVIOContext* reader) {
    if (!reader) return;
    // The descriptor and the buffer are reached through the reader, so they go before it. The
    // buffer is taken from the reader because libavformat may have replaced the one it was given.
    delete static_cast<UniqueFd*>(reader->opaque);
    av_freep(&reader->buffer);
    avio_context_free(&reader);
}

} // namespace

int openHeldInput(AVFormatContext** format, const fs::path& file) {
    AVFormatContext* input = *format ? *format : avformat_alloc_context();
    *format = nullptr;
    if (!input) return AVERROR(ENOMEM);
    auto held = std::make_unique<UniqueFd>(RegularFile::open(file));
    if (!held->valid()) {
        // Saved before the clean-up below can change errno.
        const int error = errno;
        avformat_free_context(input);
        return error == EINVAL ? notRegularFileError : AVERROR(error);
    }
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(readerBufferBytes));
    AVIOContext* reader =
        buffer ? avio_alloc_context(buffer, readerBufferBytes, 0, held.get(), readHeld, nullptr, seekHeld) : nullptr;
    if (!reader) {
        av_free(buffer);
        avformat_free_context(input);
        return AVERROR(ENOMEM);
    }
    // Until here the unique_ptr closes the descriptor on each early return; from here freeReader()
    // must.
    held.release(); // the reader owns it now
    input->pb = reader;
    input->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (const int rc = avformat_open_input(&input, file.c_str(), nullptr, nullptr); rc < 0) {
        freeReader(reader); // libavformat freed the context, but leaves a reader it was given alone
        return rc;
    }
    *format = input;
    return 0;
}

void closeHeldInput(AVFormatContext** format) {
    // Fetched before closing, which frees the context but not a reader that was supplied to it.
    AVIOContext* reader = *format && ((*format)->flags & AVFMT_FLAG_CUSTOM_IO) ? (*format)->pb : nullptr;
    avformat_close_input(format);
    freeReader(reader);
}

std::string inputErrorText(int code) {
    if (code == notRegularFileError) return notRegularFileText;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace shrinkwell::media
