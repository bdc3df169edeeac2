#include "queue/QueueStore.h"

#include "queue/Journal.h"
#include "runtime/AtomicFile.h"
#include "runtime/Dates.h"
#include "runtime/Error.h"
#include "runtime/Json.h"
#include "runtime/RegularFile.h"
#include "runtime/Text.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <set>
#include <variant>

namespace shrinkwell {
namespace fs = std::filesystem;

namespace {

constexpr int currentVersion = 1;

const char* const peopleAndEdits =
    "Not copied: people and edits \u2014 there is no public API for them. Photos recognises faces in the copy on "
    "its own; the copy is made from the rendered video, so edits are baked in and cannot be reverted.";
const char* const subtypesLost =
    "Imported copy: media subtypes 0x400000 were lost \u2014 check that HDR or Dolby Vision is still shown in Photos.";
const char* const notActionMode = "Imported copy: not marked as Action Mode in the library. The video itself isn't affected.";
// The same warning as older versions worded it.
const char* const notActionModeBefore =
    "Imported copy: not marked as Action Mode in Photos. The video itself isn't affected.";

// Older versions wrote warnings that later turned out to be wrong or worded badly.
void migrate(EncodeJob& job) {
    auto& warnings = job.result.warnings;
    std::erase(warnings, std::string(peopleAndEdits));
    if (auto it = std::find(warnings.begin(), warnings.end(), subtypesLost); it != warnings.end()) {
        *it = notActionMode;
        bool otherImportWarning = std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
            return w.rfind("Imported copy:", 0) == 0 && w != notActionMode && w != notActionModeBefore;
        });
        if (!otherImportWarning) job.result.importVerified = true;
    }
    if (std::any_of(warnings.begin(), warnings.end(), Journal::deniesVerification))
        job.result.importVerified = false;
}

struct DecodeFailure {
    std::string reason;
};

// A job of a readable file that does not read itself, as its text and why.
struct UnreadableJob {
    std::string text;
    std::string reason;
};

struct Decoded {
    std::vector<EncodeJob> jobs;
    std::vector<UnreadableJob> unreadable;
};

// The jobs of the file and those of its jobs that cannot be read, or why the file cannot be read.
std::variant<Decoded, DecodeFailure> decode(const std::string& text) {
    // Each job is made as soon as its text is read, and its tree dropped: a tree of the whole list
    // would take many times the memory of the file.
    Decoded made;
    bool inJobs = false;
    const auto take = [&made](const Json& job) {
        try {
            made.jobs.push_back(job.get<EncodeJob>());
        } catch (const std::exception& e) {
            made.unreadable.push_back({dumpJson(job), e.what()});
        }
    };
    const auto takeJob = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 1 && event == Json::parse_event_t::key) inJobs = parsed == "jobs";
        if (!inJobs || depth != 2 || event != Json::parse_event_t::object_end) return true;
        take(parsed);
        return false;
    };
    const Json document = Json::parse(text.begin(), text.end(), takeJob, false);
    if (document.is_discarded()) return DecodeFailure{"it is not complete JSON"};
    if (!document.is_object()) return DecodeFailure{"it is not a queue document"};
    auto versionField = document.find("version");
    if (versionField == document.end() || !versionField->is_number_integer())
        return DecodeFailure{"it has no format version"};
    try {
        int64_t version = versionField->get<int64_t>();
        if (version != currentVersion)
            return DecodeFailure{"it was written by another version of Pressbloom (format " + std::to_string(version) + ")"};
        auto it = document.find("jobs");
        if (it == document.end() || !it->is_array()) return DecodeFailure{"it has no list of jobs"};
        for (const auto& item : *it) take(item); // what is not an object stayed
        return made;
    } catch (const std::exception& e) {
        return DecodeFailure{std::string("a job in it cannot be read: ") + e.what()};
    }
}

// Commands name jobs by id, so two jobs with one id cannot be told apart: the first one stays.
size_t removeRepeatedIds(std::vector<EncodeJob>& jobs) {
    std::set<std::string> seen;
    return std::erase_if(jobs, [&](const EncodeJob& job) { return !seen.insert(job.id).second; });
}

std::string compactDate(TimePoint date) {
    std::string text = iso8601(date); // 2026-12-12T09:30:00Z
    std::erase(text, ':');
    return text;
}

std::string unreadableSuffix() { return ".unreadable-" + compactDate(Clock::now()); }

// Writes the jobs that do not read into a queue document of their own beside the file, before any
// save can drop them, and logs each. The sentence for the user, and whether saving must wait
// because they could not be kept.
std::pair<std::string, bool> keepJobsAside(const fs::path& path, const std::vector<UnreadableJob>& unreadable) {
    std::string document = "{\"version\":" + std::to_string(currentVersion) + ",\"jobs\":[";
    for (size_t i = 0; i < unreadable.size(); ++i) document += (i > 0 ? "," : "") + unreadable[i].text;
    document += "]}";
    const std::string count = unreadable.size() == 1 ? "1 job" : std::to_string(unreadable.size()) + " jobs";
    const std::string what = "The queue file " + quotedName(path) + " held " + count + " that could not be read (" +
                             unreadable.front().reason + ")";
    try {
        const fs::path aside = AtomicFile::writeAside(path, unreadableSuffix(), document);
        for (const auto& job : unreadable)
            std::clog << "A job in the queue file " << quotedName(path) << " could not be read (" << job.reason
                      << "); it was left out of the queue and kept in " << quotedName(aside) << ".\n";
        return {what + "; " + (unreadable.size() == 1 ? "it was" : "they were") +
                    " left out of the queue and kept as " + quotedName(aside) +
                    ". The other jobs were loaded; remove that file once you no longer need it.",
                false};
    } catch (const std::exception& e) {
        return {what + " and could not be kept aside: " + e.what() +
                    " The queue is not saved, so nothing replaces the file: move it away and open Pressbloom again.",
                true};
    }
}

} // namespace

QueueStore::Loaded QueueStore::load(Unreadable unreadable) const {
    std::error_code ec;
    if (!fs::exists(path, ec) && !ec) return {}; // nothing stored yet
    // A file that exists but cannot be read (a folder, a pipe, a device) is kept aside like a damaged
    // one: the next save must not replace jobs we never saw.
    std::variant<Decoded, DecodeFailure> decoded;
    try {
        decoded = decode(RegularFile::read(path, maxFileBytes));
    } catch (const FileError& e) {
        decoded = DecodeFailure{e.error() == EINVAL   ? "it is not a regular file"
                                : e.error() == EFBIG  ? "it is far larger than a queue file ever is"
                                : e.error() == ENOMEM ? "there is not enough memory to read it"
                                                      : "it cannot be opened: " + std::string(std::strerror(e.error()))};
    } catch (const std::bad_alloc&) {
        decoded = DecodeFailure{"there is not enough memory to read it"};
    }
    if (auto* read = std::get_if<Decoded>(&decoded)) {
        auto& jobs = read->jobs;
        for (auto& job : jobs) migrate(job);
        Loaded loaded;
        std::vector<std::string> problems;
        if (!read->unreadable.empty() && unreadable == Unreadable::moveAside) {
            auto [problem, mustNotSave] = keepJobsAside(path, read->unreadable);
            problems.push_back(std::move(problem));
            loaded.mustNotSave = mustNotSave;
        }
        if (size_t repeated = removeRepeatedIds(jobs))
            problems.push_back(
                "The queue file " + quotedName(path) + " held " + std::to_string(repeated) +
                (repeated == 1 ? " job whose id an earlier job already had" : " jobs whose ids earlier jobs already had") +
                "; only the first job of each id was loaded, and the next change of the queue saves it without the others.");
        if (!problems.empty()) loaded.problem = joined(problems, " ");
        // Once kept aside, the jobs that do not read leave the file too, so the next start does not
        // keep them a second time. A failure here leaves them for the queue's next save.
        if (!read->unreadable.empty() && unreadable == Unreadable::moveAside && !loaded.mustNotSave) {
            try {
                save(jobs);
            } catch (const std::exception& e) {
                std::clog << e.what() << "\n";
            }
        }
        loaded.jobs = std::move(jobs);
        return loaded;
    }
    const std::string& reason = std::get<DecodeFailure>(decoded).reason;
    if (unreadable == Unreadable::leave) return {};
    try {
        fs::path aside = AtomicFile::keepAside(path, unreadableSuffix());
        return {{}, "The queue file " + quotedName(path) + " could not be read (" + reason +
                        "), so the queue starts empty. The file was kept as " + quotedName(aside) +
                        "; remove it once you no longer need it."};
    } catch (const std::exception& e) {
        return {{}, "The queue file " + quotedName(path) + " could not be read (" + reason +
                        ") and could not be kept aside: " + e.what() +
                        " The queue is not saved, so nothing replaces the file: move it away and open Pressbloom again.",
                true};
    }
}

void QueueStore::save(const std::vector<EncodeJob>& jobs) const {
    std::vector<std::string> texts;
    texts.reserve(jobs.size());
    for (const auto& job : jobs) texts.push_back(jobText(job));
    std::vector<const std::string*> pointers;
    pointers.reserve(texts.size());
    for (const auto& text : texts) pointers.push_back(&text);
    save(pointers);
}

std::string QueueStore::jobText(const EncodeJob& job) { return dumpJson(Json(job)); }

void QueueStore::save(const std::vector<const std::string*>& jobTexts) const {
    try {
        if (path.has_parent_path()) {
            std::error_code ec;
            fs::create_directories(path.parent_path(), ec);
            if (ec) throwFileError("create the folder of", path, ec.value());
        }
        // The document is made of the jobs' texts: a tree of the whole list would take many times
        // the memory of the text. The bytes are those of dumping the whole document.
        std::size_t size = 32;
        for (const auto* text : jobTexts) size += text->size() + 1;
        std::string document;
        document.reserve(size);
        document += "{\"version\":" + std::to_string(currentVersion) + ",\"jobs\":[";
        for (std::size_t i = 0; i < jobTexts.size(); ++i) {
            if (i > 0) document += ',';
            document += *jobTexts[i];
        }
        document += "]}";
        AtomicFile::write(path, document);
    } catch (const std::exception& e) {
        throw Error("Could not save the queue: " + std::string(e.what()) +
                    " The queue is kept in memory and saved again with its next change.");
    }
}

std::vector<EncodeJob> QueueStore::recover(std::vector<EncodeJob> jobs) {
    for (auto& job : jobs) job.recoverInterrupted();
    return jobs;
}

} // namespace shrinkwell
