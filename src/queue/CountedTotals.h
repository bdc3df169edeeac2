#pragma once
// The saved-space totals over the counted results (countedResults), and where that space is still
// held on disk, kept current one job at a time: a finished job changes the figures by its own
// share, whatever the length of the list.
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"
#include "queue/BusyTime.h"
#include "queue/JobIndex.h"
#include "runtime/Dates.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace shrinkwell {

class CountedTotals {
public:
    // Totals of a set of counted jobs. The processing time is the time any of them ran: photo jobs
    // that ran side by side count their common time once.
    struct Totals {
        int count = 0;
        int64_t originalBytes = 0;
        int64_t compressedBytes = 0;
        Seconds processingTime{0};
        Seconds mediaDuration{0};
        bool operator==(const Totals&) const = default;
    };

    CountedTotals() = default;
    // Moved, never copied: it keeps places of its own entries.
    CountedTotals(CountedTotals&&) = default;
    CountedTotals& operator=(CountedTotals&&) = default;

    // Over the whole list at once, for a list held nowhere else.
    static CountedTotals of(JobsView jobs);

    // Counts the list anew; `index` holds the places of its jobs.
    void rebuild(JobsView jobs, const JobIndex& index);
    // The job joined the list or changed in place; the index holds its place.
    void changed(JobsView jobs, const JobIndex& index, const EncodeJob& job);
    // After jobs changed places: the index holds the new places.
    void rearranged(JobsView jobs, const JobIndex& index);

    // After the jobs `gone` left the list, which kept the order of the others: only their sources
    // and their files are counted again. The index holds the new places.
    void left(JobsView jobs, const JobIndex& index, JobsView gone);

    Totals all() const { return totals(all_); }
    Totals photos() const { return totals(photos_); }
    Totals videos() const { return totals(videos_); }  // jobs without a kind count as videos
    int64_t inOriginals() const { return inOriginals_; } // the originals the counted jobs moved to Originals
    // Files in Compressed the totals do not count as the copy: a counted copy's file once the library
    // holds a copy of its item (this job's or, when a later run is not imported again, an earlier
    // one's), and each other file a completed job names, once.
    int64_t inCompressed() const { return importedCopies_ + otherCopies_; }
    // The counted local files' originals, which stay in their folders beside their copies.
    int64_t inLocalFolders() const { return inLocalFolders_; }
    // The counted library originals no job of their item moved out of the library: unless the
    // library's Recently Deleted holds one, it is still there beside its copy.
    int64_t inLibrary() const { return inLibrary_; }
    // Those originals in the first `folders` folders by name.
    std::vector<std::string> localOriginals(std::size_t folders) const;
    // Whether a completed job of the source has a copy's size, so that the totals count one.
    bool counts(const MediaSource& source) const { return sources_.contains(source); }
    // The counted job's original of the library item with this identifier.
    struct LibraryOriginal {
        int64_t bytes = 0;
        bool movedOut = false; // some job of the item moved it out of the library
    };
    std::optional<LibraryOriginal> libraryOriginal(const std::string& identifier) const;
    bool operator==(const CountedTotals& other) const {
        return all() == other.all() && photos() == other.photos() && videos() == other.videos() &&
               inOriginals_ == other.inOriginals_ && inCompressed() == other.inCompressed() &&
               inLocalFolders_ == other.inLocalFolders_ && localFolders_ == other.localFolders_ &&
               inLibrary_ == other.inLibrary_;
    }

private:
    // What one counted job adds to the totals.
    struct Share {
        std::string id;
        int64_t original = 0;
        int64_t archived = 0; // of `original`, what the job moved into Originals
        int64_t compressed = 0;
        int64_t durationTicks = 0;
        int64_t elapsedTicks = 0; // counted apart when the job has no finish date to place its run
        std::optional<BusyTime::Span> ran;
        std::optional<std::string> copy; // its file in Compressed
        std::string localPath;           // a local file's original
        bool photo = false;
        bool inOriginals = false;
        bool imported = false;  // the library holds a copy of its item, this job's or an earlier one's
        bool inLibrary = false; // a library original no job of its item moved out
    };
    struct Sums {
        int count = 0;
        int64_t originalBytes = 0, compressedBytes = 0, durationTicks = 0, unplacedTicks = 0;
        BusyTime busy;
    };
    // The completed jobs of one source with an output size; the latest of them counts.
    struct Source {
        std::vector<std::string> candidates;
        std::optional<Share> counted;
    };

    // A file in Compressed that completed jobs name. Unless a counted job names it, it holds the
    // size the first of them in the list gives it.
    struct Copy {
        std::vector<std::string> ids;
        int counted = 0;  // counted jobs naming it
        int64_t held = 0; // its part of otherCopies_
    };

    static Share shareOf(const EncodeJob& job);
    static Totals totals(const Sums& sums);
    void add(const Share& share, int sign);
    // The job's source's candidates and counted job after the job changed.
    void recountSource(JobsView jobs, const JobIndex& index, const EncodeJob& job);
    // Picks the source's counted job again from its candidates.
    void repick(JobsView jobs, const JobIndex& index, Source& source);
    // Files the job names in Compressed as it is now, noted under its id.
    void noteCopy(const EncodeJob& job);
    // Works out again what the copies touched since the last settle hold.
    void settleCopies(JobsView jobs, const JobIndex& index);
    void recount(JobsView jobs, const JobIndex& index, Copy& copy);

    std::unordered_map<MediaSource, Source> sources_;
    Sums all_, photos_, videos_;
    int64_t inOriginals_ = 0;
    std::unordered_map<std::string, Copy> copies_;               // by path
    std::unordered_map<std::string, const std::string*> copyOf_; // job id: the key of its file in copies_
    std::vector<const std::string*> touched_;                    // keys of copies_ to settle; only settling erases
    int64_t importedCopies_ = 0, otherCopies_ = 0;
    int64_t inLocalFolders_ = 0;
    int64_t inLibrary_ = 0;
    std::map<std::string, std::set<std::string>> localFolders_; // folder: the counted originals in it
};

} // namespace shrinkwell
