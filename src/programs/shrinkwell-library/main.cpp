// shrinkwell-library: fills and inspects a photo library from the command line.
//   create LIBRARY | import LIBRARY PATHS... | list LIBRARY | albums LIBRARY
//   purge LIBRARY [--older-than DAYS] | info LIBRARY ID
// Errors are one sentence on standard error and a non-zero exit.
#include "platform/photos/ImportPlan.h"
#include "platform/photos/LibraryError.h"
#include "platform/photos/PhotoLibrary.h"
#include "runtime/Dates.h"

#include <exiv2/exiv2.hpp>

extern "C" {
#include <libavutil/log.h>
}

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::photos;

namespace {

constexpr const char* usage =
    "Usage: shrinkwell-library create LIBRARY\n"
    "       shrinkwell-library import LIBRARY PATHS...\n"
    "       shrinkwell-library list LIBRARY\n"
    "       shrinkwell-library albums LIBRARY\n"
    "       shrinkwell-library purge LIBRARY [--older-than DAYS]\n"
    "       shrinkwell-library info LIBRARY ID\n";

// Not derived from std::exception, so main's separate handler can add the usage text and return 2,
// where other failures return 1.
struct UsageError {
    std::string message;
};

// Names come in table order, joined by commas: panorama with hdrPhoto gives "panorama,hdrMerged".
// A bit without an entry leaves no trace, and no bits give an empty text.
std::string subtypeNames(std::uint64_t subtypes) {
    static const std::pair<std::uint64_t, const char*> names[] = {
        {Subtype::panorama, "panorama"}, {Subtype::hdrPhoto, "hdrMerged"}, {Subtype::screenshot, "screenshot"},
        {Subtype::live, "live"}, {Subtype::depthEffect, "depthEffect"}, {Subtype::spatial, "spatial"},
        {Subtype::streamed, "streamed"}, {Subtype::highFrameRate, "highFrameRate"}, {Subtype::timelapse, "timelapse"},
        {Subtype::screenRecording, "screenRecording"}, {Subtype::hdrVideo, "hdr"}, {Subtype::cinematic, "cinematic"},
        {Subtype::actionMode, "actionMode"}};
    std::string text;
    for (auto [bit, name] : names)
        if (subtypes & bit) text += (text.empty() ? "" : ",") + std::string(name);
    return text;
}

// The unknown type and values outside the enumeration both end in the last return.
const char* mediaTypeName(AssetMediaType type) {
    switch (type) {
    case AssetMediaType::image: return "image";
    case AssetMediaType::video: return "video";
    case AssetMediaType::audio: return "audio";
    case AssetMediaType::unknown: break;
    }
    return "unknown";
}

int create(const fs::path& folder) {
    PhotoLibrary::create(folder);
    std::cout << "Created the photo library " << folder.string() << "\n";
    return 0;
}

// Skipped paths, progress and errors go to standard error and the closing summary to standard
// output, so the two can be redirected separately.
int import(const fs::path& folder, const std::vector<fs::path>& paths) {
    auto library = PhotoLibrary::open(folder);
    ImportPlan plan = ImportPlan::make(paths);
    for (const auto& line : plan.skipped) std::cerr << line << "\n";
    // Asked before the import; afterwards the newly added items would be in the library as well.
    const std::size_t alreadyIn = plan.leaveOutWhatIsIn(*library);
    // The progress line is redrawn with a carriage return, which suits a terminal but would
    // clutter a log, so redirected output gets none.
    const bool terminal = ::isatty(STDERR_FILENO);
    // Declared outside the try so that the handler and the summary both see the last count
    // progress reported; it stays 0 if none was reported.
    std::size_t done = 0;
    try {
        plan.importInto(*library, {.progress = [&](std::size_t count) {
            done = count;
            if (terminal) std::fprintf(stderr, "\rImporting %zu of %zu", count, plan.items.size());
        }});
    } catch (...) {
        // Ends the progress line, so that the error text starts on a line of its own.
        if (terminal) std::fprintf(stderr, "\n");
        // Every item before the failing batch is in the library whole; nothing of that batch is.
        if (done) std::cerr << "Imported " << done << " of " << plan.items.size() << " items before this error:\n";
        // Passes the error on to main, which prints its message and returns 1.
        throw;
    }
    if (terminal) std::fprintf(stderr, "\n");
    std::cout << "Imported " << done << (done == 1 ? " item" : " items");
    if (!plan.skipped.empty()) std::cout << ", skipped " << plan.skipped.size();
    if (alreadyIn) std::cout << ", " << alreadyIn << " already in the library";
    std::cout << "\n";
    return 0;
}

// Writes one line per item with four tab-separated columns: identifier, media type, subtypes, and
// file names joined by commas. An empty column keeps its tab, so the positions stay fixed.
int list(const fs::path& folder) {
    auto library = PhotoLibrary::open(folder);
    auto assets = library->fetchAssets({.includeHidden = true});
    std::vector<std::string> identifiers;
    identifiers.reserve(assets.size());
    for (const auto& asset : assets) identifiers.push_back(asset.localIdentifier);
    // Asks for the resources of all items in one call instead of one per item. The loop below
    // relies on resources[index] belonging to assets[index].
    auto resources = library->resources(identifiers);
    std::string out;
    for (std::size_t index = 0; index < assets.size(); ++index) {
        const Asset& asset = assets[index];
        out += asset.localIdentifier;
        out += '\t';
        out += mediaTypeName(asset.mediaType);
        out += '\t';
        out += subtypeNames(asset.mediaSubtypes);
        out += '\t';
        bool first = true;
        for (const auto& resource : resources[index]) {
            if (!first) out += ',';
            out += resource.originalFilename;
            first = false;
        }
        out += '\n';
        // Writes in pieces once more than 65536 bytes have gathered, which keeps the buffer small
        // for a large library. The test follows the line end, so a piece holds whole lines; the
        // fwrite after the loop takes the remainder.
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Prints a folder before its contents, with two spaces of indent per level: depth 2 gives four.
// The count column is written for the album kind alone, so folder lines have one column fewer than
// album lines.
void printCollections(PhotoLibrary& library, const std::vector<AssetCollection>& collections, int depth) {
    for (const auto& c : collections) {
        std::cout << std::string(std::size_t(depth) * 2, ' ') << c.title << "\t"
                  << (c.kind == CollectionKind::folder ? "folder" : c.isSmart() ? "smart album" : "album");
        if (c.kind == CollectionKind::album) std::cout << "\t" << library.countAssets({.collection = c.localIdentifier});
        std::cout << "\t" << c.localIdentifier << "\n";
        if (c.kind == CollectionKind::folder) printCollections(library, library.collectionsIn(c.localIdentifier), depth + 1);
    }
}

int albums(const fs::path& folder) {
    auto library = PhotoLibrary::open(folder);
    printCollections(*library, library->topLevelCollections(), 0);
    return 0;
}

int purge(const fs::path& folder, std::int64_t days) {
    auto library = PhotoLibrary::open(folder);
    // Days become hours: 30 gives 720.
    auto removed = library->purgeRecentlyDeleted(std::chrono::hours(24 * days));
    std::cout << "Removed " << removed << (removed == 1 ? " item" : " items") << " from Recently Deleted\n";
    return 0;
}

std::string dateText(const std::optional<TimePoint>& date) { return date ? iso8601(*date) : "none"; }

int info(const fs::path& folder, const std::string& identifier) {
    auto library = PhotoLibrary::open(folder);
    auto asset = library->asset(identifier);
    // An unknown identifier is reported here and returned as 1, before anything has gone to
    // standard output.
    if (!asset) {
        std::cerr << "There is no item " << identifier << " in the photo library. Use “shrinkwell-library list” to see the identifiers.\n";
        return 1;
    }
    const Asset& a = *asset;
    // Optional values that are missing print as "none" or "no" instead of dropping their line, so
    // the same labels appear for every item.
    std::cout << "identifier: " << a.localIdentifier << "\n"
              << "media type: " << mediaTypeName(a.mediaType) << "\n"
              << "subtypes: " << subtypeNames(a.mediaSubtypes) << "\n"
              << "size: " << a.pixelWidth << "x" << a.pixelHeight << "\n"
              << "duration: " << a.duration.count() << "\n"
              << "created: " << dateText(a.creationDate) << "\n"
              << "time zone: " << (a.timeZoneOffset ? formatOffset(long(*a.timeZoneOffset)) : "none") << "\n"
              << "location: " << (a.location ? std::to_string(a.location->latitude) + ", " + std::to_string(a.location->longitude) : "none") << "\n"
              << "favorite: " << (a.isFavorite ? "yes" : "no") << "\n"
              << "hidden: " << (a.isHidden ? "yes" : "no") << "\n"
              << "recently deleted: " << (a.trashedDate ? iso8601(*a.trashedDate) : "no") << "\n"
              << "type: " << a.uniformTypeIdentifier << "\n"
              << "content identifier: " << a.contentIdentifier << "\n"
              << "keywords: ";
    for (std::size_t i = 0; i < a.keywords.size(); ++i) std::cout << (i ? ", " : "") << a.keywords[i];
    std::cout << "\n";
    // A resource whose size is not known shows "?" in its place.
    for (const auto& r : library->resources(a.localIdentifier))
        std::cout << "resource " << r.ordinal << ": type " << r.type << "\t" << r.originalFilename << "\t"
                  << r.uniformTypeIdentifier << "\t" << (r.size ? std::to_string(*r.size) : "?") << " bytes\t"
                  << (r.isLocallyAvailable() ? "on this computer" : "only in the remote copy") << "\n";
    return 0;
}

int run(const std::vector<std::string>& args) {
    // After this check args[0] and args[1] exist. A known command with a wrong number of arguments
    // matches no line below and ends in the final throw, except import and purge, which report
    // their own errors.
    if (args.size() < 2) throw UsageError{"Name a command and a library folder."};
    const std::string& command = args[0];
    const fs::path folder = args[1];
    if (command == "create" && args.size() == 2) return create(folder);
    if (command == "import") {
        if (args.size() < 3) throw UsageError{"Name the files or folders to import."};
        // The iterator pair converts each argument after the folder to a path.
        return import(folder, {args.begin() + 2, args.end()});
    }
    if (command == "list" && args.size() == 2) return list(folder);
    if (command == "albums" && args.size() == 2) return albums(folder);
    if (command == "info" && args.size() == 3) return info(folder, args[2]);
    if (command == "purge") {
        // The library's own age is the default; from_chars overwrites it when the option is given.
        std::int64_t days = PhotoLibrary::recentlyDeletedAge.count();
        if (args.size() == 4 && args[2] == "--older-than") {
            // The whole text must be a number: "7d" stops before the end, "x" or a number out of
            // range sets error, and "-1" fails the sign test. "0" is accepted.
            auto [end, error] = std::from_chars(args[3].data(), args[3].data() + args[3].size(), days);
            if (error != std::errc() || end != args[3].data() + args[3].size() || days < 0)
                throw UsageError{"--older-than needs a whole number of days."};
        } else if (args.size() != 2) {
            throw UsageError{"purge takes only --older-than DAYS."};
        }
        return purge(folder, days);
    }
    throw UsageError{"Unknown command or wrong number of arguments."};
}

} // namespace

int main(int argc, char** argv) {
    // The readers' own warnings about odd files are noise here: a file they cannot read is reported
    // in one line of ours.
    av_log_set_level(AV_LOG_QUIET);
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    // Leaves out the program name, so args[0] is the command.
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return run(args);
    } catch (const UsageError& e) {
        std::cerr << e.message << "\n" << usage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
