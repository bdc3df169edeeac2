#include "jobs/OutputPlanner.h"

#include "runtime/Paths.h"
#include "runtime/Uuid.h"
#include "video/transcode/Transcoder.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace shrinkwell::OutputPlanner {

namespace {

fs::path numbered(const fs::path& folder, const std::string& stem, const std::string& suffix,
                  const std::string& extension) {
    return folder / (stem + " " + suffix + (extension.empty() ? "" : "." + extension));
}

// The first file of the copy named after `output` that is already there.
using Taken = std::function<std::optional<fs::path>(const fs::path& output)>;

Decision decide(const fs::path& wanted, CollisionPolicy policy, const Exists& exists, const Taken& taken) {
    const auto clash = taken(wanted);
    if (!clash) return Decision::write(wanted);
    switch (policy) {
    case CollisionPolicy::skip: return Decision::skip(*clash);
    case CollisionPolicy::overwrite: return Decision::write(wanted);
    case CollisionPolicy::uniqueName: break;
    }
    const fs::path folder = wanted.parent_path();
    const std::string name = wanted.filename().string();
    const std::string stem = Paths::stem(name), extension = Paths::extension(name);
    for (int n = 2; n <= 9999; ++n) {
        const fs::path candidate = numbered(folder, stem, std::to_string(n), extension);
        if (!taken(candidate) && !exists(Transcoder::partialPath(candidate))) return Decision::write(candidate);
    }
    // Every numbered name is taken: a random one, not tested, since a clash is beyond likely.
    return Decision::write(numbered(folder, stem, makeUuid().substr(0, 8), extension));
}

} // namespace

Decision resolve(const fs::path& wanted, CollisionPolicy policy, const Exists& exists) {
    return decide(wanted, policy, exists, [&](const fs::path& output) -> std::optional<fs::path> {
        if (exists(output)) return output;
        return std::nullopt;
    });
}

Decision resolve(const fs::path& wanted, CollisionPolicy policy, const Exists& exists, const Beside& beside) {
    return decide(wanted, policy, exists, [&](const fs::path& output) -> std::optional<fs::path> {
        if (exists(output)) return output;
        for (const auto& name : beside ? beside(output) : std::vector<fs::path>{})
            if (exists(name)) return name;
        return std::nullopt;
    });
}

std::vector<fs::path> besideNames(const fs::path& copy, const std::vector<std::string>& suffixes) {
    const std::string stem = Paths::stem(copy.filename().string());
    std::vector<fs::path> names;
    for (const auto& suffix : suffixes) names.push_back(copy.parent_path() / (stem + suffix));
    return names;
}

bool existsOnDisk(const fs::path& path) {
    struct stat info {};
    // lstat: a dangling link still occupies the name.
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace shrinkwell::OutputPlanner
