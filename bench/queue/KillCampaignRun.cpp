// The program that kill_campaign.sh drives: the application's model without its windows, on the
// user's own settings, storage and queue (HOME and XDG folders as the script sets them), so a
// SIGKILL lands where it would land in the application and the next start recovers as it would.
//
//   kill_campaign_run run [--enqueue VIDEO...] [--retry] [--no-start] [--default-settings]
//       Starts the model as the application does, waits for the stored jobs and the start-up sweep,
//       queues the library's videos and photos and the given video files (--enqueue), retries the
//       failed jobs (--retry), runs the queue to its end (unless --no-start) and prints one line per job.
//       A first start (--enqueue) stores the fastest x265 preset, unless --default-settings.
//   kill_campaign_run watch PID JOURNAL STATUS N DELAY_MS
//       Sends SIGKILL to PID DELAY_MS after the journal gained its Nth line of STATUS ("any" for any
//       line); exits 0 once it killed, 1 when the process ended first.
//   kill_campaign_run check OUTPUT_ROOT ORIGINALS_LIST
//       Counts what a round left: files in Compressed and Originals that no job and no journal line
//       owns, numbered names ("… 2"), partial copies and temporaries, and originals (ORIGINALS_LIST:
//       "sha256  path" lines taken before the round) missing or changed. Prints "key=value" words.
#include "appmodel/AppModel.h"
#include "platform/defaults/UserDefaults.h"
#include "queue/Journal.h"
#include "queue/QueueStore.h"
#include "runtime/Sha256.h"
#include "ui/base/QtMainQueue.h"

#include <QCoreApplication>

#include <sys/inotify.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace shrinkwell;

namespace {

using Clock = std::chrono::steady_clock;

// Runs the event loop until `done` holds or `limit` passed; false on the limit.
template <typename Done>
bool pumpUntil(Done done, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool queueEnded(QueueManager& queue) {
    return !queue.isActive() && queue.count(JobStatus::pending) == 0 && queue.count(JobStatus::running) == 0;
}

int run(int argc, char** argv, const std::vector<std::string>& args) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Pressbloom");
    QCoreApplication::setOrganizationName("Shrinkwell");
    const bool enqueue = args.size() > 1 && args[1] == "--enqueue";
    const bool retry = std::find(args.begin(), args.end(), "--retry") != args.end();
    const bool noStart = std::find(args.begin(), args.end(), "--no-start") != args.end();
    const bool defaultSettings = std::find(args.begin(), args.end(), "--default-settings") != args.end();
    std::vector<fs::path> videos;
    for (size_t i = 2; enqueue && i < args.size() && !args[i].starts_with("--"); ++i) videos.emplace_back(args[i]);

    QtMainQueue main(&app);
    UserDefaults defaults(UserDefaults::standardFile());
    AppSettings settings(defaults);
    // The fastest x265 preset keeps a round short; the first start stores it for the later ones.
    // --default-settings keeps what a new user starts with instead (the measured route for videos).
    if (enqueue && !defaultSettings) {
        settings.setSpeedMode(SpeedMode::custom);
        settings.setEncoder(Encoder::libx265);
        settings.setPreset("ultrafast");
    }
    AppModel::Options options;
    options.settings = &settings;
    options.defaults = &defaults;
    options.storageDirectory = AppModel::storageOverride();
    options.opensLibraryAtStart = true;
    options.queue.loadOnWorker = true;
    AppModel model(main, PhotoLibraryAccess::live(), std::move(options));
    QueueManager& queue = model.queue();
    const auto started = Clock::now();
    const auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    if (!pumpUntil([&] { return !queue.isLoading(); }, std::chrono::seconds(180))) {
        std::cerr << "The stored jobs did not load in 180 s.\n";
        return 2;
    }
    const double loaded = seconds();
    if (!pumpUntil([&] { return queue.leftoversSwept(); }, std::chrono::seconds(180))) {
        std::cerr << "The start-up sweep did not end in 180 s.\n";
        return 2;
    }
    std::cout << "loaded in " << loaded << " s, swept in " << seconds() << " s" << std::endl;
    if (enqueue) {
        model.scan().startAudit(ScanMode::shown);
        if (!pumpUntil([&] { return model.scan().hasLibrary() && !model.scan().isScanning() &&
                                    model.scan().photoScanComplete() && !model.photoResolver().isRunning(); },
                       std::chrono::seconds(120))) {
            std::cerr << "The library scan did not end.\n";
            return 2;
        }
        model.setLibraryKind(MediaKind::photo);
        pumpUntil([&] { return !model.photoList().filteredPhotoItems().empty(); }, std::chrono::seconds(30));
        model.localLibrary().add(videos);
        pumpUntil([&] { return model.localLibrary().addingCount() == 0 && model.localLibrary().probingCount() == 0 &&
                               model.localLibrary().items().size() >= videos.size(); },
                  std::chrono::seconds(60));
        auto items = model.videoList().videoItems();
        for (const auto& photo : model.photoList().filteredPhotoItems()) items.push_back(*photo);
        for (const auto& file : model.localLibrary().items()) items.push_back(file);
        model.enqueuer().enqueue(items);
        pumpUntil([&] { return model.photoRunChecker().pending().has_value() || queue.count(JobStatus::pending) > 0; },
                  std::chrono::seconds(30));
        if (model.photoRunChecker().pending()) model.photoRunChecker().confirm();
        pumpUntil([&] { return queue.jobs().size() >= items.size() || model.photoRunChecker().pending(); },
                  std::chrono::seconds(30));
        std::cout << "queued " << queue.jobs().size() << " of " << items.size() << " items" << std::endl;
    }
    if (retry) {
        std::set<std::string> failed;
        for (const auto& job : queue.jobs())
            if (job.run.status == JobStatus::failed) failed.insert(job.id);
        if (!failed.empty()) queue.retry(failed);
        std::cout << "retried " << failed.size() << std::endl;
    }
    if (noStart) {
        queue.flush();
        return 0;
    }
    queue.start();
    if (!pumpUntil([&] { return queueEnded(queue); }, std::chrono::seconds(900))) {
        std::cerr << "The queue did not end.\n";
        return 2;
    }
    queue.flush();
    for (const auto& job : queue.jobs())
        std::cout << rawValue(job.run.status) << "\t" << (job.kind ? rawValue(*job.kind) : std::string("-")) << "\t" << job.snapshot.filename << "\t"
                  << job.run.error.value_or("") << std::endl;
    return 0;
}

// ---- watch

size_t linesOf(const fs::path& journal, const std::string& status) {
    std::ifstream in(journal);
    size_t count = 0;
    const std::string word = "\"status\":\"" + status + "\"";
    for (std::string line; std::getline(in, line);)
        if (status == "any" || line.find(word) != std::string::npos) ++count;
    return count;
}

int watch(const std::vector<std::string>& args) {
    const pid_t pid = std::stoi(args[1]);
    const fs::path journal = args[2];
    const std::string status = args[3];
    const size_t wanted = std::stoul(args[4]);
    const int delayMs = std::stoi(args[5]);
    const size_t before = linesOf(journal, status);
    const int fd = inotify_init1(IN_NONBLOCK);
    int wd = -1;
    while (::kill(pid, 0) == 0) {
        if (wd < 0 && fs::exists(journal)) wd = inotify_add_watch(fd, journal.c_str(), IN_MODIFY);
        if (linesOf(journal, status) >= before + wanted) {
            if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            ::kill(pid, SIGKILL);
            return 0;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wd < 0 ? 5 : 20) > 0) {
            char buffer[4096];
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
        }
    }
    return 1;
}

// ---- check

bool isNumberedCopy(const std::string& name) {
    static const std::regex numbered(R"(.* [0-9]+(\.[^.]*)?$)");
    return std::regex_match(name, numbered);
}

int check(const std::vector<std::string>& args) {
    const fs::path root = args[1];
    const fs::path storage = AppModel::storageOverride().value_or(AppModel::defaultStorageDirectory());
    // Owned: named by a job, by a "validated" or "archived" line, or moved into place by a run before
    // its item's "validated" line (a Live Photo's second file) or, for an archive, its "archived" line.
    // A kept rejected copy is owned by the failed job whose sentence names it.
    std::set<fs::path> owned, placingOnly;
    std::vector<std::string> sentences;
    for (const auto& job : QueueStore{storage / "queue.json"}.load().jobs) {
        if (job.result.outputPath) owned.insert(*job.result.outputPath);
        if (job.result.originalPath) owned.insert(*job.result.originalPath);
        for (const auto& p : job.result.originalPaths.value_or(std::vector<std::string>{})) owned.insert(p);
        if (job.run.error) sentences.push_back(*job.run.error);
    }
    std::map<std::string, std::vector<std::pair<bool, fs::path>>> moving; // item: (an archive, path)
    for (const auto& line : JournalCache::shared().records(root / "journal.jsonl")) {
        if (line.status == Journal::placing && line.compressedPath) {
            moving[line.assetIdentifier].emplace_back(false, *line.compressedPath);
            placingOnly.insert(*line.compressedPath);
        } else if (line.status == Journal::archiving && line.originalPath) {
            moving[line.assetIdentifier].emplace_back(true, *line.originalPath);
            placingOnly.insert(*line.originalPath);
        }
        if (line.status != Journal::validated && line.status != Journal::archived) continue;
        if (line.compressedPath) owned.insert(*line.compressedPath);
        if (line.originalPath) owned.insert(*line.originalPath);
        for (const auto& p : line.originalPaths.value_or(std::vector<std::string>{})) owned.insert(p);
        std::erase_if(moving[line.assetIdentifier], [&](const auto& moved) {
            if (line.status == Journal::archived && !moved.first) return false;
            owned.insert(moved.second);
            return true;
        });
    }
    const auto namedInASentence = [&](const fs::path& file) {
        return std::any_of(sentences.begin(), sentences.end(), [&](const std::string& s) {
            return s.find(file.filename().string()) != std::string::npos;
        });
    };
    int orphans = 0, unfinished = 0, numbered = 0, leftovers = 0;
    std::map<std::string, int> hashesHere; // sha256 of every file under Originals
    for (const char* folder : {"Compressed", "Originals"}) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root / folder, ec); !ec && it != fs::end(it); it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            const fs::path file = it->path();
            const std::string name = file.filename().string();
            if (name.find(".partial.") != std::string::npos || name.starts_with(".Shrinkwell-")) continue;
            if (std::string(folder) == "Originals") ++hashesHere[sha256FileHex(file)];
            if (isNumberedCopy(file.stem().string())) {
                ++numbered;
                std::cout << "numbered: " << file.string() << "\n";
            }
            if (owned.count(file) || namedInASentence(file)) continue;
            ++orphans;
            if (placingOnly.count(file)) ++unfinished;
            std::cout << "orphan: " << file.string() << (placingOnly.count(file) ? " (an unfinished line names it)" : "")
                      << "\n";
        }
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool inTemp = it->path().parent_path() == root / "Temp";
        if (name.find(".partial.") != std::string::npos || name.starts_with(".Shrinkwell-") || inTemp) {
            ++leftovers;
            std::cout << "leftover: " << it->path().string() << "\n";
        }
    }
    int missing = 0, changed = 0;
    std::ifstream list(args[2]);
    for (std::string line; std::getline(list, line);) {
        const std::string hash = line.substr(0, 64);
        const fs::path path = line.substr(66);
        if (fs::exists(path)) {
            if (sha256FileHex(path) != hash) {
                ++changed;
                std::cout << "changed: " << path.string() << "\n";
            }
        } else if (!hashesHere.count(hash)) {
            ++missing;
            std::cout << "missing: " << path.string() << "\n";
        }
    }
    std::cout << "orphans=" << orphans << " unfinished=" << unfinished << " numbered=" << numbered
              << " leftovers=" << leftovers << " missing=" << missing << " changed=" << changed << std::endl;
    return orphans + numbered + leftovers + missing + changed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "run") return run(argc, argv, args);
    if (args.size() == 6 && args[0] == "watch") return watch(args);
    if (args.size() == 3 && args[0] == "check") return check(args);
    std::cerr << "Usage: kill_campaign_run run [--enqueue VIDEO...] [--retry] [--no-start] | watch PID JOURNAL STATUS N DELAY_MS"
                 " | check OUTPUT_ROOT ORIGINALS_LIST\n";
    return 2;
}
