#pragma once
// The command line of the shrinkwell-mp4box program: the part of MP4Box's that the application
// uses, and nothing else.
//   -add FILE#trackID=N[:dvp=8.hlg2100][:keep_refs] ... -new DEST
//   -ref V:TYPE:D MOVIE
//   -splitx S:E FILE -out DEST
// "-noprog" may appear anywhere and changes nothing.
#include "platform/mp4/MovieAssembler.h"

#include <variant>

namespace shrinkwell {

struct Mp4BoxCommand {
    struct Assemble {
        std::vector<MovieAssembler::TrackInput> tracks;
        std::filesystem::path destination;
    };
    struct Reference {
        std::int64_t from = 0;
        std::string type;
        std::int64_t to = 0;
        std::filesystem::path movie;
    };
    struct Split {
        double start = 0, end = 0;
        std::filesystem::path source, destination;
    };
    std::variant<Assemble, Reference, Split> action;

    // Throws Error with one sentence when the arguments are not one of the forms above.
    static Mp4BoxCommand parse(const std::vector<std::string>& arguments);
    // Runs the command; returns its warnings. Throws Error when it fails.
    std::vector<std::string> run() const;
};

} // namespace shrinkwell
