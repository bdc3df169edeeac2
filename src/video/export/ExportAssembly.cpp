/*
 * Builds the joined movie in a private work folder and puts it at the destination only once it
 * exists. The encoded movie must be finished and the source tracks added before assemble runs,
 * because it counts the tracks in that file and passes the ids as they stand.
 */
#include "video/export/ExportAssembly.h"

#include "platform/media/NativeExportError.h"
#include "runtime/AtomicFile.h"
#include "runtime/MadePaths.h"
#include "runtime/WorkFolder.h"
#include "tools/Shell.h"
#include "platform/mp4/MovieStructure.h"

namespace fs = std::filesystem;

namespace shrinkwell {

ExportAssembly::ExportAssembly(fs::path assembler, fs::path source)
    : assembler_(std::move(assembler)), source_(std::move(source)), folder_(WorkFolder::ensure(), "Pressbloom-export-") {}

std::vector<std::string> ExportAssembly::arguments(const fs::path& encoded, int encodedTracks, const fs::path& source,
                                                   const std::vector<std::int64_t>& sourceTracks, const fs::path& output) {
    std::vector<std::string> args{"-noprog"};
    // Encoded tracks are addressed by counting, so their ids must run from 1 without gaps: 2
    // encoded tracks and source id 5 add ids 1 and 2, then 5 from the source.
    for (int id = 1; id <= encodedTracks; ++id) args.insert(args.end(), {"-add", encoded.string() + "#trackID=" + std::to_string(id)});
    for (auto id : sourceTracks) args.insert(args.end(), {"-add", source.string() + "#trackID=" + std::to_string(id) + ":keep_refs"});
    args.insert(args.end(), {"-new", output.string()});
    return args;
}

void ExportAssembly::assemble(const fs::path& destination, std::stop_token token) const {
    // The assembler's syntax gives '#' and ':' a meaning; a link with a plain name avoids both.
    fs::path link = folder_ / "source.mov";
    std::error_code ec;
    // A relative target would be resolved from the link's own folder, hence the absolute path.
    fs::create_symlink(fs::absolute(source_), link, ec);
    if (ec) throwFileError("link", source_, ec.value());
    const fs::path assembled = folder_ / "assembled.mov";
    int encodedTracks = static_cast<int>(MovieStructure::tracks(encodedFile()).size());
    auto run = Shell::run(assembler_, arguments(encodedFile(), encodedTracks, link, sourceTracks_, assembled), {}, token);
    if (run.exitCode != 0 || !fs::exists(assembled))
        throw NativeExportError("The movie assembler could not add the source's other tracks: " + run.errorText());
    // Removal waits until the output is checked, so a failed or stopped assembly leaves the
    // destination untouched.
    fs::remove(destination, ec);
    MadePaths::noteRemade(destination, assembled); // a new file takes the partial copy's name
    AtomicFile::moveNoReplace(assembled, destination);
}

} // namespace shrinkwell
