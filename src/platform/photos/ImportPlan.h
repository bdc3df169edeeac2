#pragma once
// Turns the files and folders a user hands to an import into the assets they make: a still and a
// video with one content identifier become one Live Photo (of several such stills, the one of the
// video's name in its folder), a RAW file and a JPEG or HEIC of the same name in one folder stay
// together (the RAW as alternate photo), every other photo or video is an asset of its own. Files
// that are no readable photo or video are listed as skipped.
#include "platform/photos/FileFacts.h"
#include "platform/photos/LibraryChanges.h"
#include "platform/photos/PhotoLibrary.h"

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell::photos {

struct ImportItem {
    std::vector<NewResource> resources; // the main file first
    std::filesystem::path mainFile;
};

// How an import runs: what it reports, what stops it, how many items go into one change.
struct ImportRun {
    std::function<void(std::size_t)> progress; // items imported so far, before and after each batch
    std::stop_token stop;                      // looked at between batches
    std::size_t batchSize = 32;
};

struct ImportPlan {
    std::vector<ImportItem> items;
    std::vector<std::string> skipped; // one sentence per file left out

    // Imports the items in batches: each batch is one change, so an item lands whole or not at all,
    // and few commits keep it fast. Throws LibraryError, or CancelledError when stopped; items of
    // batches before the failing or stopped one stay imported.
    std::size_t importInto(PhotoLibrary& library, const ImportRun& run = {}) const;

    // Leaves out the items whose main file has the content of a file already in the library (hidden
    // items included, Recently Deleted not), so a folder imported again adds nothing twice. Returns
    // how many it left out.
    std::size_t leaveOutWhatIsIn(PhotoLibrary& library);

    // Called before each file's facts are read: its index, the number of files, the file.
    using Reading = std::function<void(std::size_t, std::size_t, const std::filesystem::path&)>;
    // Folders are walked recursively in name order; hidden files are left out. Throws CancelledError
    // when stopped.
    static ImportPlan make(const std::vector<std::filesystem::path>& paths, const Reading& reading = {},
                           std::stop_token stop = {});
    // The same grouping over files whose facts are known (in the order given).
    static ImportPlan group(const std::vector<std::pair<std::filesystem::path, FileFacts>>& files);
};

} // namespace shrinkwell::photos
