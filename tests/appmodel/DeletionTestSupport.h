#pragma once
// A headless model over a real library in a temporary folder, with finished jobs written to its queue
// before it starts: the ground for deleting originals and copying fields again.
#include "AppModelTestSupport.h"
#include "LibraryFixtures.h"
#include "PumpMainQueue.h"
#include "jobs/JobJournal.h"
#include "library/LibraryDeletion.h"
#include "library/PhotoLibraryService.h"
#include "queue/Journal.h"
#include "queue/UnfinishedPlacings.h"
#include "runtime/Uuid.h"

#include <fstream>
#include <string>
#include <vector>

namespace shrinkwell::test {

class LibraryModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PhotoLibraryService::createLibrary(h.folder / "Library").status, PhotoLibraryService::AuthorizationStatus::authorized);
        std::filesystem::create_directories(journalPath().parent_path());
        library = PhotoLibraryService::sharedLibrary();
    }
    void TearDown() override {
        model.reset();
        PhotoLibraryService::setDeletionConfirmation({});
        PhotoLibraryService::setSharedLibrary(nullptr);
    }

    // A completed, verified job of `original` whose copy is `copy`; returns its id. With `archived` > 0
    // its original is kept in that many files of the archive (with the manifest); with 0 it kept none.
    std::string finished(const std::string& original, const std::string& copy, MediaKind kind, int archived,
                         const std::function<void(EncodeJob&)>& adjust = {}, const std::string& filename = "IMG_0001.MOV") {
        EncodeJob job;
        job.id = makeUuid();
        job.source = MediaSource::photos(original);
        job.snapshot.filename = filename;
        job.kind = kind;
        job.addedAt = Clock::now() - std::chrono::minutes(5);
        job.options.journalPath = journalPath().string();
        job.options.keepOriginals = archived > 0;
        job.run.status = JobStatus::completed;
        // The queue file keeps whole seconds: a start in this second would read as before the original's creation.
        job.run.startedAt = std::chrono::ceil<std::chrono::seconds>(Clock::now());
        job.run.finishedAt = job.run.startedAt;
        job.result.importedAssetIdentifier = copy;
        job.result.importVerified = true;
        if (archived > 0) {
            std::vector<std::string> paths;
            for (int i = 0; i < archived; ++i) {
                auto file = h.folder / "Originals" / (job.id + "-" + std::to_string(i));
                std::filesystem::create_directories(file.parent_path());
                std::ofstream(file) << "original bytes";
                paths.push_back(file.string());
            }
            job.result.originalPath = paths.front();
            job.result.originalPaths = paths;
        }
        if (adjust) adjust(job);
        jobs.push_back(job);
        return job.id;
    }

    // Writes the lines a run of the job writes to its journal: its copy's import (unless `imported` is
    // false), the archiving of each file and the archive, the validated result.
    void recordRun(const EncodeJob& job, bool imported = true) {
        const Journal journal = JobJournal::of(job);
        const auto write = [&](Journal::Record line) {
            journal.append(line);
            ++recordedLines;
        };
        const auto line = [&](const char* status) {
            auto r = JobJournal::record(job, status);
            if (imported) r.importedAssetIdentifier = job.result.importedAssetIdentifier;
            return r;
        };
        if (imported) write(line(Journal::imported));
        const auto paths = job.result.originalPaths.value_or(std::vector<std::string>{});
        for (const auto& path : paths) {
            auto archiving = line(Journal::archiving);
            archiving.importedAssetIdentifier.reset();
            archiving.originalPath = path;
            archiving.placedFrom = path + ".exported";
            archiving.placedFile = UnfinishedPlacings::identityOf(path);
            write(archiving);
        }
        if (!paths.empty()) {
            auto archived = line(Journal::archived);
            archived.importedAssetIdentifier.reset();
            archived.originalPaths = paths;
            write(archived);
        }
        auto validated = line(Journal::validated);
        if (imported) validated.importVerified = job.result.importVerified;
        validated.originalPath = job.result.originalPath;
        validated.originalPaths = job.result.originalPaths;
        write(validated);
    }
    // The journal's lines written since the runs' own.
    std::vector<Journal::Record> written() const {
        auto lines = journal();
        lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(std::min(recordedLines, lines.size())));
        return lines;
    }

    std::string add(const std::vector<std::pair<int, std::filesystem::path>>& files,
                    const std::function<void(photos::AssetCreation&)>& configure = {}) {
        return addAsset(*library, files, configure);
    }

    // Writes the jobs to the queue file and starts the model on it.
    AppModel& start(PhotoLibraryAccess access = emptyLibrary()) {
        std::filesystem::create_directories(h.folder / "storage");
        QueueStore{h.folder / "storage" / "queue.json"}.save(jobs);
        model = std::make_unique<AppModel>(h.main, std::move(access), h.options());
        return *model;
    }

    const EncodeJob& job(const std::string& id) const {
        for (const auto& j : model->queue().jobs())
            if (j.id == id) return j;
        throw std::runtime_error("no job " + id);
    }
    bool trashed(const std::string& identifier) { return library->asset(identifier).value().isTrashed(); }

    // The program's own journal, in the output folder the settings name.
    std::filesystem::path journalPath() const { return h.folder / "out" / "journal.jsonl"; }
    std::vector<Journal::Record> journal() const {
        std::vector<Journal::Record> records;
        std::ifstream in(journalPath());
        for (std::string line; std::getline(in, line);)
            if (auto record = Journal::parseLine(line)) records.push_back(*record);
        return records;
    }

    ModelHarness h;
    std::shared_ptr<photos::PhotoLibrary> library;
    std::vector<EncodeJob> jobs;
    std::unique_ptr<AppModel> model;
    std::size_t recordedLines = 0; // written by recordRun
};

} // namespace shrinkwell::test
