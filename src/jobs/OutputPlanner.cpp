/*
 * Chooses the path a copy is written to, and derives the names of the files that go with it. Both
 * forms of resolve wrap their test for an occupied name and pass it to one shared routine, which
 * applies the collision policy and, for a unique name, counts upwards. It only looks at the disk
 * and reserves nothing, so a decision describes the folder as it was at that moment.
 */
#include "jobs/OutputPlanner.h"

#include "runtime/Paths.h"
#include "runtime/Uuid.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace shrinkwell::OutputPlanner {

namespace {

// The extension comes without its dot, and an empty one adds none: "clip", "2" and "mov" give
// "clip 2.mov", while no extension gives "clip 2".
fs::path numbered(const fs::path& folder, const std::string& stem, const std::string& suffix,
                  const std::string& extension) {
    return folder / (stem + " " + suffix + (extension.empty() ? "" : "." + extension));
}

// The first file of the copy named after `output` that is already there.
using Taken = std::function<std::optional<fs::path>(const fs::path& output)>;

// The stems of the copies that runs are still writing in `folder`: "clip 2" for a partial file
// "clip 2.3f9a04c2.partial.mov" (or "clip 2.partial.mov", the name older versions used).
std::set<std::string> stemsBeingWritten(const fs::path& folder) {
    constexpr std::string_view partial = ".partial";
    constexpr size_t runLength = 8;
    std::set<std::string> stems;
    std::error_code ec;
    // A folder that cannot be opened yields an empty set, and an error on the way ends the walk
    // with the stems found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string rest = Paths::stem(it->path().filename().native());
        if (!rest.ends_with(partial)) continue;
        rest.resize(rest.size() - partial.size());
        const size_t dot = rest.rfind('.');
        // Only a tail of exactly eight hex digits is cut off as a run's mark. In "clip 2.3f9a04c2"
        // the dot is at 6 and the length is 15, so 15 - 6 - 1 = 8 and "clip 2" remains. In
        // "clip.v2 2" the tail has four characters, so the whole name is kept.
        const bool ownRun = dot != std::string::npos && rest.size() - dot - 1 == runLength &&
                            std::all_of(rest.begin() + dot + 1, rest.end(), [](unsigned char c) { return std::isxdigit(c); });
        stems.insert(ownRun ? rest.substr(0, dot) : rest);
    }
    return stems;
}

Decision decide(const fs::path& wanted, CollisionPolicy policy, const Taken& taken) {
    const auto clash = taken(wanted);
    if (!clash) return Decision::write(wanted);
    switch (policy) {
    // Names the file that was found, which may be one beside the copy and not the wanted path
    // itself.
    case CollisionPolicy::skip: return Decision::skip(*clash);
    case CollisionPolicy::overwrite: return Decision::write(wanted);
    case CollisionPolicy::uniqueName: break;
    }
    const fs::path folder = wanted.parent_path();
    const std::string name = wanted.filename().string();
    const std::string stem = Paths::stem(name), extension = Paths::extension(name);
    const std::set<std::string> writing = stemsBeingWritten(folder);
    // Starts at 2 because the wanted name without a number stands for the first copy.
    for (int n = 2; n <= 9999; ++n) {
        const fs::path candidate = numbered(folder, stem, std::to_string(n), extension);
        // Both tests are needed: a copy still being written is on disk only under its partial
        // name, which a test of the final name does not find.
        if (!taken(candidate) && !writing.contains(stem + " " + std::to_string(n))) return Decision::write(candidate);
    }
    // Every numbered name is taken: a random one, not tested, since a clash is beyond likely.
    return Decision::write(numbered(folder, stem, makeUuid().substr(0, 8), extension));
}

} // namespace

Decision resolve(const fs::path& wanted, CollisionPolicy policy, const Exists& exists) {
    return decide(wanted, policy, [&](const fs::path& output) -> std::optional<fs::path> {
        if (exists(output)) return output;
        return std::nullopt;
    });
}

Decision resolve(const fs::path& wanted, CollisionPolicy policy, const Exists& exists, const Beside& beside) {
    return decide(wanted, policy, [&](const fs::path& output) -> std::optional<fs::path> {
        if (exists(output)) return output;
        // Calling an empty function would throw, so an empty `beside` counts as no further files.
        // The main file is tested before these, so a skip names it first.
        for (const auto& name : beside ? beside(output) : std::vector<fs::path>{})
            if (exists(name)) return name;
        return std::nullopt;
    });
}

std::vector<fs::path> besideNames(const fs::path& copy, const std::vector<std::string>& suffixes) {
    const std::string stem = Paths::stem(copy.filename().string());
    std::vector<fs::path> names;
    // Each suffix brings its own dot and replaces the copy's extension: "clip.mov" with ".jpg"
    // gives "clip.jpg".
    for (const auto& suffix : suffixes) names.push_back(copy.parent_path() / (stem + suffix));
    return names;
}

fs::path namedAfter(const fs::path& file, const fs::path& from, const fs::path& to) {
    const std::string name = file.filename().string(), stem = Paths::stem(from.filename().string());
    if (file.parent_path() != from.parent_path() || !name.starts_with(stem)) return file;
    // Keeps whatever follows the old stem: "clip.AAE", moved from "clip.mov" to "clip 2.mov",
    // becomes "clip 2.AAE".
    return to.parent_path() / (Paths::stem(to.filename().string()) + name.substr(stem.size()));
}

bool existsOnDisk(const fs::path& path) {
    struct stat info {};
    // lstat: a dangling link still occupies the name.
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace shrinkwell::OutputPlanner
