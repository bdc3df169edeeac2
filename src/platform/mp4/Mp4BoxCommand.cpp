/*
 * Turns a command line of the MP4Box kind into one of three actions and carries it out through
 * MovieAssembler. parse checks the form of the arguments without opening a file and throws an
 * Error that ends with the usage text when something does not fit. The result holds a single
 * action, and run picks the matching MovieAssembler call and hands back its warnings.
 */
#include "platform/mp4/Mp4BoxCommand.h"

#include "runtime/Utf8.h"

#include <charconv>
#include <optional>

namespace shrinkwell {

namespace {

const std::string usage = "use -add FILE#trackID=N … -new DEST, -ref V:vmap:D MOVIE or -splitx S:E FILE -out DEST.";

[[noreturn]] void refuse(const std::string& what) { throw Error(what + "; " + usage); }

// Yields one part more than there are separators, empty ones included: "a::b" gives "a", "" and
// "b", and empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts{""};
    for (char c : text)
        if (c == separator) parts.emplace_back();
        else parts.back() += c;
    return parts;
}

std::optional<double> parseDouble(const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text, so "1.5s" is refused rather than read as 1.5.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string inQuotes(const std::string& text) { return "“" + sanitizeUtf8(text) + "”"; }

std::int64_t trackNumber(const std::string& text, const std::string& argument) {
    // Ten digits are enough for the largest 32-bit ID, 4294967295, and few enough that stoll
    // cannot overflow. Signs and spaces are refused as well.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        refuse("The track number in " + inQuotes(argument) + " is not a whole number");
    auto n = std::stoll(text);
    if (n < 1 || n > 0xFFFFFFFFll) refuse("The track number in " + inQuotes(argument) + " is out of range");
    return n;
}

MovieAssembler::TrackInput trackInput(const std::string& argument) {
    // The last # separates the file from the track, so file names may contain one:
    // "a#1.mov#trackID=2:keep_refs" gives the file "a#1.mov", track 2 and kept references.
    auto hash = argument.rfind('#');
    if (hash == std::string::npos || hash == 0) refuse("The track " + inQuotes(argument) + " does not read FILE#trackID=N");
    MovieAssembler::TrackInput input;
    input.file = argument.substr(0, hash);
    auto parts = split(argument.substr(hash + 1), ':');
    if (parts.empty() || parts[0].rfind("trackID=", 0) != 0)
        refuse("The track " + inQuotes(argument) + " does not read FILE#trackID=N");
    input.trackID = trackNumber(parts[0].substr(8), argument);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[i] == "keep_refs") input.references = MovieAssembler::References::keep;
        else if (parts[i] == "dvp=8.hlg2100") input.dolbyVision = MovieAssembler::DolbyVision::profile8HLG;
        else refuse("The track option " + inQuotes(parts[i]) + " is not supported (only dvp=8.hlg2100 and keep_refs are)");
    }
    return input;
}

double seconds(const std::string& text, const std::string& argument) {
    auto value = parseDouble(text);
    // Written as a negation so that "nan", which from_chars accepts, is refused too: it compares
    // false with everything.
    if (!value || !(*value >= 0)) refuse("The stretch " + inQuotes(argument) + " does not read START:END in seconds");
    return *value;
}

} // namespace

Mp4BoxCommand Mp4BoxCommand::parse(const std::vector<std::string>& arguments) {
    std::vector<std::string> args;
    // Dropped wherever it stands, before the positions and counts below are checked.
    for (const auto& a : arguments)
        if (a != "-noprog") args.push_back(a);
    if (args.empty()) refuse("Nothing to do was given");
    // The reference points into args, which must not change from here on.
    auto valueAfter = [&](std::size_t i) -> const std::string& {
        if (i + 1 >= args.size()) refuse("The option " + inQuotes(args[i]) + " needs a value");
        return args[i + 1];
    };

    if (args[0] == "-ref") {
        if (args.size() != 3) refuse("The option -ref takes a reference and one movie");
        auto parts = split(valueAfter(0), ':');
        // A box type is exactly four bytes; any such type passes, not just vmap.
        if (parts.size() != 3 || parts[1].size() != 4) refuse("The reference " + inQuotes(args[1]) + " does not read V:vmap:D");
        return {Reference{trackNumber(parts[0], args[1]), parts[1], trackNumber(parts[2], args[1]), args[2]}};
    }
    if (args[0] == "-splitx") {
        if (args.size() != 5 || args[3] != "-out") refuse("The option -splitx takes a stretch, one movie and -out DEST");
        auto parts = split(args[1], ':');
        if (parts.size() != 2) refuse("The stretch " + inQuotes(args[1]) + " does not read START:END in seconds");
        Split s{seconds(parts[0], args[1]), seconds(parts[1], args[1]), args[2], args[4]};
        // An empty stretch such as 5:5 is refused as well.
        if (!(s.end > s.start)) refuse("The stretch " + inQuotes(args[1]) + " ends before it starts");
        return {s};
    }
    Assemble assemble;
    // Options and values come in pairs, so i always stands on an option. A last option without its
    // value is caught by valueAfter.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        if (args[i] == "-add") {
            assemble.tracks.push_back(trackInput(valueAfter(i)));
        } else if (args[i] == "-new") {
            // An empty destination stands for "not given yet", so an empty name after -new ends in
            // the refusal below.
            if (!assemble.destination.empty()) refuse("The option -new was given twice");
            assemble.destination = valueAfter(i);
        } else {
            refuse("The option " + inQuotes(args[i]) + " is not supported");
        }
    }
    if (assemble.tracks.empty()) refuse("No track was given with -add");
    if (assemble.destination.empty()) refuse("No new movie was named with -new");
    return {assemble};
}

std::vector<std::string> Mp4BoxCommand::run() const {
    if (auto* a = std::get_if<Assemble>(&action)) return MovieAssembler::assemble(a->tracks, a->destination).warnings;
    if (auto* r = std::get_if<Reference>(&action)) {
        MovieAssembler::addReference(r->movie, r->from, r->type, r->to);
        return {};
    }
    // Only Split is left here; std::get would throw if the action held anything else.
    const auto& s = std::get<Split>(action);
    return MovieAssembler::split(s.source, s.start, s.end, s.destination).warnings;
}

} // namespace shrinkwell
