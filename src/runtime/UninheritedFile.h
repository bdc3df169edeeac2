#pragma once
// File streams whose descriptor no child process inherits: std::ifstream and std::ofstream open
// theirs without close-on-exec, so a tool started on another thread while one is open would hold the
// file for as long as the tool runs.
#include <ext/stdio_filebuf.h>

#include <filesystem>
#include <istream>
#include <ostream>
#include <type_traits>

namespace shrinkwell {

// The descriptor for `mode` (in; out with trunc or app), opened close-on-exec; -1 when it fails.
int openUninherited(const std::filesystem::path& path, std::ios::openmode mode);

// Used as the std::ifstream (Stream = std::istream) or std::ofstream (std::ostream) it replaces:
// failed when the file did not open.
template <typename Stream>
class UninheritedFile : public Stream {
public:
    explicit UninheritedFile(const std::filesystem::path& path, std::ios::openmode mode = std::ios::openmode{})
        : Stream(nullptr), buffer_(openUninherited(path, mode | direction), mode | direction) {
        this->rdbuf(&buffer_);
        if (!buffer_.is_open()) this->setstate(std::ios::failbit);
    }
    bool is_open() const { return buffer_.is_open(); }

private:
    static constexpr std::ios::openmode direction = std::is_same_v<Stream, std::istream> ? std::ios::in : std::ios::out;
    __gnu_cxx::stdio_filebuf<char> buffer_;
};

using UninheritedInput = UninheritedFile<std::istream>;
using UninheritedOutput = UninheritedFile<std::ostream>;

} // namespace shrinkwell
