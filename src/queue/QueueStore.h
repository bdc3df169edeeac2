#pragma once
// queue.json: the whole job list as one JSON document, written atomically.
#include "model/jobs/EncodeJob.h"
#include "queue/OrderedJobs.h"
#include "runtime/Error.h"
#include "runtime/UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace shrinkwell {

struct QueueStore {
    std::filesystem::path path;

    // A job takes one or two kilobytes: hundreds of thousands of jobs fit, and a larger file is not
    // one we wrote (read whole, a huge file would take minutes and all the memory there is).
    static constexpr std::uint64_t maxFileBytes = std::uint64_t(512) << 20;

    // What to do with a file that exists but cannot be read.
    enum class Unreadable { leave, moveAside };

    // Where one job's text stands in a queue file; a length of 0 where it has none there.
    struct StoredText {
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
    };
    // A queue file as it was read or written, held open: a later save copies the texts of the jobs
    // that did not change from it, so nobody keeps the texts of a long list in memory.
    struct StoredFile {
        UniqueFd descriptor;            // invalid: no texts can be read back
        std::vector<StoredText> texts;  // each job's, in list order; empty when not known
    };
    // One job's text for a save: the text itself, or its place in the file the save copies from.
    using JobText = std::variant<const std::string*, StoredText>;
    // A save that could not read back a text from the file it copies from (which no longer holds it).
    struct TextsGone : Error {
        using Error::Error;
    };

    struct Loaded {
        OrderedJobs jobs; // each job made in its own place as it is read, so the queue takes them as they are
        // For the user: why an existing file or some of its jobs were not read and where they were
        // kept (moveAside only), or which jobs were left out.
        std::optional<std::string> problem;
        // An unreadable file, or its jobs that do not read, could not be kept aside and are only in
        // the file: saving would replace it.
        bool mustNotSave = false;
        // The file as read, with the place of each loaded job's text in it (none for a job that
        // changed as it loaded), when every job of the file was read and is kept.
        StoredFile stored;
    };

    // The stored list; a missing file gives an empty one. A file that cannot be read (malformed
    // before its list of jobs, another version, past maxFileBytes) also gives an empty list; with
    // `moveAside` it is first renamed aside with the date in its name (numbered when that name is
    // taken), so no save can overwrite it, and `problem` says where it went. A job that does not read
    // (a value of the wrong type or range, a key named twice, values nested too deeply, or a text that
    // is not whole JSON, from where it stands to the next job's start) leaves only itself out: with
    // `moveAside` the texts of such jobs are first written byte for byte into a queue file of their
    // own under the same kind of name, each is logged, and `problem` says so (one text for each
    // broken job; job texts pasted unescaped into a broken job's string are that job's text, not
    // jobs). A file cut short (or damaged past its list) loads the jobs before the cut, and with
    // `moveAside` `problem` says so. A byte-order mark before the document is read past; the list's
    // punctuation out of place (a comma lost, a stray bracket, a second document's head) costs no
    // job, jobs written after the list's end load too, and with `moveAside` such a file is written
    // again as one list. Of jobs that share an id only the first is kept, and `problem` says so.
    // Never throws.
    Loaded load(Unreadable unreadable = Unreadable::leave) const;
    // Throws Error with a sentence for the user when the file cannot be written; the file on disk
    // is then unchanged.
    void save(JobsView jobs) const;
    // The same, from the texts of the jobs (jobText), in list order.
    void save(const std::vector<const std::string*>& jobTexts) const;
    // The same, with the texts of some jobs copied from `from` (the file of an earlier save or load),
    // written straight to the file: the document is never whole in memory. Returns the file written,
    // with the place of every job's text in it. Throws Error as save does, also when `from` cannot be
    // read or no longer holds a text where it was.
    StoredFile save(const std::vector<JobText>& jobTexts, const UniqueFd& from) const;
    // One job as the document holds it.
    static std::string jobText(const EncodeJob& job);
    // Jobs left running by a crash or a quit become pending again, from the beginning. Whether any did;
    // the text a changed job had in `stored` is no longer its own and is forgotten.
    static bool recover(OrderedJobs& jobs, StoredFile* stored = nullptr);
};

} // namespace shrinkwell
