// Loads damaged queue files through QueueStore::load, as the program does at its start.
//
// The first byte chooses what the file is. 0: a file of five different jobs as the program writes
// it (each job's text at a place we know), damaged by the edits the other bytes describe (4 bytes
// each: what, where, a byte). Then:
//   - no job is made up, doubled or mixed: each loaded job's text in the damaged file comes from one
//     job's text alone (or from two only where the damage took out the second one's start), no
//     job's text gives two jobs, and a job whose text came through whole loads as it was stored;
//   - every job the damage did not touch (nor the list's bytes on either side of it) loads, unless
//     the damage stood before the list, where the whole file is kept aside instead;
//   - a job whose text is still in the file but did not load is said to be kept aside, and the
//     count said is true: no more broken texts than jobs lost and edits made, a single one kept
//     byte for byte;
//   - the file as the load leaves it loads the same jobs again, with nothing more to say;
//   - no loaded job may send its original away unless the journal holds that item's verified
//     import of that job's copy: two of the jobs finished in the library, and the journal holds the
//     run of one of them only, so a damage that gives a job the other's end, or the recorded one's
//     result to another item, must meet the gate's refusal.
// Any other first byte: the input is the file as it is (the seeds are such files), and the load
// must only not crash, the jobs it loads must save and load back as they were, and the gate's rule
// above holds for them too.
// Any crash, sanitizer report or broken rule is a fault (abort).
#include "model/jobs/EncodeJob.h"
#include "queue/QueueStore.h"
#include "queue/RecordedResult.h"
#include "runtime/Json.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

struct Stored {
    std::vector<EncodeJob> jobs;
    std::vector<std::string> texts;
    std::string document;
    std::vector<std::size_t> starts; // of each job's text in the document
    std::size_t listStart = 0;       // the list's opening bracket
};

// The fixture's five jobs under ids, paths and errors of their own; one path holds escaped quotes.
const Stored& stored() {
    static const Stored made = [] {
        Stored s;
        s.jobs = QueueStore{fs::path(SHRINKWELL_SOURCE_DIR) / "tests/fixtures/queue/queue.json"}.load().jobs.copies();
        if (s.jobs.size() != 5) std::abort();
        s.jobs[3].source = MediaSource::file("/media/a \"quoted\" name, {\"id\":1}.mov");
        s.jobs[4].run.error = "stopped: \\\"}],{\"id\":\"";
        // The recorded run's job and one the journal never heard of, both finished in the library with
        // a verified copy in the queue file; originals not kept, so the import alone decides.
        s.jobs[2].options.keepOriginals = false;
        s.jobs[1].source = MediaSource::photos("1B2C3D4E-0000-4000-8000-000000000005/L0/001");
        s.jobs[1].kind = MediaKind::photo;
        s.jobs[1].options = s.jobs[2].options;
        s.jobs[1].result.importedAssetIdentifier = "9F8E7D6C-0000-4000-8000-000000000006/L0/001";
        s.jobs[1].result.importVerified = true;
        s.jobs[1].result.originalDeletedAt.reset();
        s.document = "{\"version\":1,\"jobs\":[";
        s.listStart = s.document.size() - 1;
        for (std::size_t i = 0; i < s.jobs.size(); ++i) {
            s.texts.push_back(QueueStore::jobText(s.jobs[i]));
            if (i > 0) s.document += ",";
            s.starts.push_back(s.document.size());
            s.document += s.texts.back();
        }
        s.document += "]}";
        return s;
    }();
    return made;
}

// The journal: the run of the fixture's third job, its copy imported and verified.
const std::vector<Journal::Record>& journalLines() {
    static const std::vector<Journal::Record> lines = [] {
        const EncodeJob& job = stored().jobs[2];
        Journal::Record imported;
        imported.status = Journal::imported;
        imported.assetIdentifier = job.source.journalKey();
        imported.importedAssetIdentifier = job.result.importedAssetIdentifier;
        Journal::Record validated = imported;
        validated.status = Journal::validated;
        validated.importVerified = true;
        return std::vector{imported, validated};
    }();
    return lines;
}

[[noreturn]] void broken(const char* rule, int line) {
    std::fprintf(stderr, "QueueLoaderFuzz.cpp:%d: broken: %s\n", line, rule);
    std::abort();
}
// The rule and its line, for the finding's report.
#define CHECK(rule) ((rule) ? void() : broken(#rule, __LINE__))

// The gate lets an original go only for the item and copy the journal recorded.
template <typename Jobs>
void checkGate(const Jobs& jobs) {
    const EncodeJob& recorded = stored().jobs[2];
    for (const auto& job : jobs) {
        if (!job.canDeleteOriginal()) continue;
        const bool held = job.source == recorded.source && job.result.importedAssetIdentifier == recorded.result.importedAssetIdentifier;
        CHECK(held || RecordedResult::refusal(job, journalLines()));
    }
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
}

fs::path folder() {
    static const fs::path made = [] {
        fs::path dir = fs::path(fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path()) /
                       ("shrinkwell-queue-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        return dir;
    }();
    return made;
}

std::size_t asideCount(std::string_view problem) {
    const auto at = problem.find(" held ");
    if (at == std::string_view::npos || problem.find("could not be read") == std::string_view::npos) return 0;
    return std::strtoull(std::string(problem.substr(at + 6, 12)).c_str(), nullptr, 10);
}

void loadAsItIs(std::string_view text) {
    const QueueStore store{folder() / "queue.json"};
    writeFile(store.path, text);
    const auto loaded = store.load();
    for (const auto& job : loaded.jobs) {
        const std::string saved = QueueStore::jobText(job);
        auto again = parseJson(saved);
        CHECK(again && again->get<EncodeJob>() == job);
    }
    checkGate(loaded.jobs);
}

void loadDamaged(const std::uint8_t* data, std::size_t size) {
    const Stored& s = stored();
    // The damaged file, and for each of its bytes the place in the stored document it came from
    // (none for a byte the damage wrote).
    std::string text = s.document;
    constexpr std::size_t written = SIZE_MAX;
    std::vector<std::size_t> origin(text.size());
    for (std::size_t i = 0; i < origin.size(); ++i) origin[i] = i;
    std::size_t edits = 0;
    for (; size >= 4 && edits < 8; data += 4, size -= 4, ++edits) {
        const std::size_t at = (std::size_t(data[1]) << 8 | data[2]) % (text.size() + 1);
        const char byte = char(data[3]);
        const auto place = std::ptrdiff_t(at);
        switch (data[0] % 5) {
        case 0: // a byte changed
            if (at < text.size()) text[at] = byte, origin[at] = written;
            break;
        case 1: // a byte lost
            if (at < text.size()) text.erase(at, 1), origin.erase(origin.begin() + place);
            break;
        case 2: // a byte added
            text.insert(at, 1, byte), origin.insert(origin.begin() + place, written);
            break;
        case 3: // the file cut short
            text.resize(at), origin.resize(at);
            break;
        default: { // a run of bytes lost
            const std::size_t length = std::min<std::size_t>(std::uint8_t(byte), text.size() - at);
            text.erase(at, length), origin.erase(origin.begin() + place, origin.begin() + place + std::ptrdiff_t(length));
        }
        }
    }
    // Where each stored byte is now, when it is still there unchanged.
    std::vector<std::size_t> now(s.document.size(), written);
    for (std::size_t i = 0; i < origin.size(); ++i)
        if (origin[i] != written) now[origin[i]] = i;
    // Whether the stored bytes [from, to) stand together and unchanged in the damaged file.
    const auto whole = [&](std::size_t from, std::size_t to) {
        if (now[from] == written) return false;
        for (std::size_t i = from; i < to; ++i)
            if (now[i] != now[from] + (i - from)) return false;
        return true;
    };
    // The stored job a stored byte belongs to; none for the list's own bytes, which join jobs.
    const auto jobOf = [&](std::size_t storedPlace) -> std::size_t {
        for (std::size_t j = 0; j < s.starts.size(); ++j)
            if (storedPlace >= s.starts[j] && storedPlace < s.starts[j] + s.texts[j].size()) return j;
        return written;
    };

    const QueueStore store{folder() / "queue.json"};
    writeFile(store.path, text);
    const auto loaded = store.load(); // read only: the places are those of the damaged file
    checkGate(loaded.jobs);
    const bool headWhole = now[0] == 0 && whole(0, s.listStart + 1); // nothing written before it either
    std::vector<int> loadedFrom(s.jobs.size(), -1);
    CHECK(loaded.jobs.empty() || loaded.stored.texts.size() == loaded.jobs.size());
    for (std::size_t i = 0; i < loaded.jobs.size(); ++i) {
        const auto place = loaded.stored.texts[i];
        CHECK(place.length > 0 && place.offset + place.length <= text.size());
        // A damage that cut a job's end may close it with another job's brace: that takes no
        // field. Any other byte (of a key, a value, a quote) from a second job would, unless the
        // damage took out where the second job began: then nothing tells that its text is another
        // job's (a run of bytes lost from the middle of one job to the middle of the next).
        std::size_t from = written;
        for (std::size_t b = place.offset; b < place.offset + place.length; ++b) {
            if (origin[b] == written || std::string_view("{}[],: \n\r\t").find(text[b]) != std::string_view::npos) continue;
            const std::size_t j = jobOf(origin[b]);
            if (j == written || j == from) continue;
            const std::size_t later = from == written ? 0 : s.starts[std::max(from, j)];
            CHECK(from == written || !whole(later, later + 6)); // no job of two jobs' texts
            if (from == written || j < from) from = j;
        }
        CHECK(from != written);                  // no job made of the damage's bytes alone
        CHECK(loadedFrom[from] < 0);             // nor two jobs of one
        loadedFrom[from] = int(i);
        const bool asStored = place.length == s.texts[from].size() && whole(s.starts[from], s.starts[from] + place.length) &&
                              now[s.starts[from]] == place.offset;
        CHECK(!asStored || loaded.jobs[i] == s.jobs[from]);
    }
    std::size_t lost = 0; // jobs whose text is still there in part but did not load
    for (std::size_t j = 0; j < s.jobs.size(); ++j) {
        const std::size_t start = s.starts[j], end = start + s.texts[j].size();
        if (headWhole && whole(start - 1, end + 1)) {
            CHECK(loadedFrom[j] >= 0 && loaded.jobs[std::size_t(loadedFrom[j])] == s.jobs[j]);
            continue;
        }
        bool present = false;
        for (std::size_t b = start; b < end && !present; ++b) present = now[b] != written;
        lost += present && loadedFrom[j] < 0;
    }

    // As the program's start loads it: the same jobs, and a sentence for what did not load. Each
    // broken text kept aside holds a lost job's bytes or the damage's: no more texts than those.
    const auto owned = store.load(QueueStore::Unreadable::moveAside);
    CHECK(owned.jobs.copies() == loaded.jobs.copies());
    const std::string problem = owned.problem.value_or("");
    const std::size_t aside = asideCount(problem);
    CHECK(lost == 0 || aside > 0 || problem.find("so the queue starts empty") != std::string::npos);
    CHECK(aside <= lost + edits);
    if (aside == 1) { // kept byte for byte
        fs::path keptFile;
        for (const auto& entry : fs::directory_iterator(folder()))
            if (entry.path().filename().string().find(".unreadable-") != std::string::npos) keptFile = entry.path();
        const std::string kept = readFile(keptFile), head = "{\"version\":1,\"jobs\":[";
        CHECK(kept.size() > head.size() + 2 && kept.compare(0, head.size(), head) == 0);
        CHECK(text.find(kept.substr(head.size(), kept.size() - head.size() - 2)) != std::string::npos);
    }
    if (!loaded.jobs.empty() || aside > 0) {
        CHECK(!owned.mustNotSave);
        CHECK(aside == 0 || problem.find("kept as") != std::string::npos);
        const auto again = store.load(QueueStore::Unreadable::moveAside);
        CHECK(again.jobs.copies() == loaded.jobs.copies());
        CHECK(!again.problem || problem.find("whose id") != std::string::npos);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fs::remove_all(folder());
    fs::create_directories(folder());
    if (data[0] == 0) loadDamaged(data + 1, size - 1);
    else loadAsItIs(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
