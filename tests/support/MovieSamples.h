#pragma once
// The sample bytes of one track of a movie file, as the file's own tables place them.
#include "platform/mp4/SourceMovie.h"
#include "platform/mp4/TrackSamples.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace shrinkwell::test {

inline std::vector<std::string> sampleBytes(const std::filesystem::path& file, std::int64_t trackID) {
    SourceMovie movie(file);
    auto trak = movie.track(trackID);
    auto mdia = MovieStructure::firstChild(trak.payload, "mdia");
    auto minf = mdia ? MovieStructure::firstChild(mdia->payload, "minf") : std::nullopt;
    auto stbl = minf ? MovieStructure::firstChild(minf->payload, "stbl") : std::nullopt;
    if (!stbl) return {};
    std::vector<std::string> result;
    for (const auto& s : TrackSamples::read(stbl->payload, movie.fileSize(), "test").samples) {
        std::string bytes(s.size, '\0');
        EXPECT_EQ(::pread(movie.fd(), bytes.data(), s.size, off_t(s.offset)), ssize_t(s.size));
        result.push_back(bytes);
    }
    return result;
}

} // namespace shrinkwell::test
