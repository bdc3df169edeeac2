#pragma once
// A whole file mapped read-only into memory, for readers that pick small pieces out of large files
// without copying them.
#include <cstdint>
#include <filesystem>
#include <span>

namespace shrinkwell {

class MappedFile {
public:
    // Throws Error with a sentence for the user when the file cannot be opened or mapped.
    explicit MappedFile(const std::filesystem::path& path);
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace shrinkwell
