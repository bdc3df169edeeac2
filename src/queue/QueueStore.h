#pragma once
// queue.json: the whole job list as one JSON document, written atomically.
#include "model/jobs/EncodeJob.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

struct QueueStore {
    std::filesystem::path path;

    // A job takes one or two kilobytes: hundreds of thousands of jobs fit, and a larger file is not
    // one we wrote (read whole, a huge file would take minutes and all the memory there is).
    static constexpr std::uint64_t maxFileBytes = std::uint64_t(512) << 20;

    // What to do with a file that exists but cannot be read.
    enum class Unreadable { leave, moveAside };

    struct Loaded {
        std::vector<EncodeJob> jobs;
        // For the user: why an existing file or some of its jobs were not read and where they were
        // kept (moveAside only), or which jobs were left out.
        std::optional<std::string> problem;
        // An unreadable file, or its jobs that do not read, could not be kept aside and are only in
        // the file: saving would replace it.
        bool mustNotSave = false;
    };

    // The stored list; a missing file gives an empty one. A file that cannot be read (malformed,
    // cut short, another version, past maxFileBytes) also gives an empty list; with `moveAside` it is first renamed
    // aside with the date in its name (numbered when that name is taken), so no save can overwrite
    // it, and `problem` says where it went. A job that does not read (a value of the wrong type or
    // range) leaves only itself out: with `moveAside` the texts of such jobs are first written into
    // a queue file of their own under the same kind of name, each is logged, and `problem` says so.
    // Of jobs that share an id only the first is kept, and `problem` says so. Never throws.
    Loaded load(Unreadable unreadable = Unreadable::leave) const;
    // Throws Error with a sentence for the user when the file cannot be written; the file on disk
    // is then unchanged.
    void save(const std::vector<EncodeJob>& jobs) const;
    // The same, from the texts of the jobs (jobText), in list order.
    void save(const std::vector<const std::string*>& jobTexts) const;
    // One job as the document holds it.
    static std::string jobText(const EncodeJob& job);
    // Jobs left running by a crash or a quit become pending again, from the beginning.
    static std::vector<EncodeJob> recover(std::vector<EncodeJob> jobs);
};

} // namespace shrinkwell
