#pragma once
// A movie file being written: a temporary file beside the destination that takes the
// destination's place only when it is complete, and is removed when it never gets there.
#include "runtime/UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace shrinkwell {

class MovieOutput {
public:
    // Creates the temporary file; throws Error when the folder cannot take it.
    explicit MovieOutput(std::filesystem::path destination);
    ~MovieOutput();
    MovieOutput(const MovieOutput&) = delete;
    MovieOutput& operator=(const MovieOutput&) = delete;

    std::uint64_t position() const { return position_; }
    void write(std::span<const std::uint8_t> bytes);
    // Writes bytes at an earlier place (a box size known only later); the position stays.
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Appends `length` bytes of `input` from `offset`, in the kernel where it can.
    void copyFrom(int input, const std::filesystem::path& inputPath, std::uint64_t offset, std::uint64_t length);
    // Reads bytes of another file; throws Error when they are not all there.
    static void readExactly(int input, const std::filesystem::path& inputPath, std::uint64_t offset,
                            std::span<std::uint8_t> out);
    // Syncs and renames the file over the destination, keeping an existing destination's mode.
    void commit();

private:
    std::filesystem::path destination_, temporary_;
    UniqueFd fd_;
    std::uint64_t position_ = 0;
    bool kernelCopy_ = true;
    bool committed_ = false;
};

} // namespace shrinkwell
