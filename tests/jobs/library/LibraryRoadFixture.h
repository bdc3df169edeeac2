#pragma once
// What the tests of every library road share: a library in a temporary folder, the folders a job
// writes into, the options such a job is queued with, and the journal and files looked at after.
#include "jobs/MediaJobProcessor.h"
#include "queue/Journal.h"

#include "../../library/LibraryServiceFixture.h"
#include "../JournalSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace shrinkwell::test {

class LibraryRoadTest : public SharedLibraryTest {
protected:
    // The options of a library item's job: its folders under `root`, the copy imported beside its
    // original, which goes into the "Pressbloom" album. Each road's tests add their own.
    JobOptions libraryOptions() const {
        JobOptions o;
        o.compressedDirectory = (root / "Compressed").string();
        o.originalsDirectory = (root / "Originals").string();
        o.journalPath = (root / "journal.jsonl").string();
        o.importIntoPhotos = true;
        o.albumName = "Pressbloom";
        return o;
    }
    // The job the application queues for the library item, under its file name.
    static EncodeJob libraryJob(const std::string& identifier, const std::string& filename, MediaKind kind,
                                const JobOptions& options, const EncodingProfile& profile = {}) {
        SourceSnapshot snapshot;
        snapshot.filename = filename;
        return EncodeJob::create(MediaSource::photos(identifier), snapshot, profile, options, kind, IgnoreJournal::no);
    }

    std::vector<Journal::Record> journal() const { return journalSteps(root / "journal.jsonl"); }
    std::vector<std::string> statuses() const {
        std::vector<std::string> out;
        for (const auto& r : journal()) out.push_back(r.status);
        return out;
    }
    // Every asset in the library, hidden and deleted ones included.
    std::int64_t assetCount() { return library->countAssets({.includeHidden = true, .includeTrashed = true}); }
    // The names of the files below `folder`, sorted; none when it is missing.
    static std::vector<std::string> filesIn(const std::filesystem::path& folder) { return namesIn(folder, true); }
    // The same with the names of the folders below it too.
    static std::vector<std::string> entriesIn(const std::filesystem::path& folder) { return namesIn(folder, false); }

    std::filesystem::path root = dir / "Pressbloom";
    std::filesystem::path work = dir / "work";
    std::vector<std::string> stages;

private:
    static std::vector<std::string> namesIn(const std::filesystem::path& folder, bool filesOnly) {
        std::vector<std::string> names;
        if (std::filesystem::exists(folder))
            for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
                if (!filesOnly || e.is_regular_file()) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace shrinkwell::test
