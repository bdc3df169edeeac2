#include "TestSupport.h"

#include "runtime/QualityOfService.h"
#include "runtime/TaskPool.h"
#include "runtime/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <mutex>
#include <pthread.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace shrinkwell::test {

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& parent) {
    std::string pattern = (parent / "shrinkwell-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

std::unique_ptr<TempDir> tempDirOnAnotherDisk(const fs::path& here) {
    const fs::path other = "/dev/shm";
    struct stat a{}, b{};
    if (::stat(here.c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0 || a.st_dev == b.st_dev || ::access(other.c_str(), W_OK) != 0)
        return nullptr;
    return std::make_unique<TempDir>(other);
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests make folders read-only to force failures; give write access back before removing.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) ::setenv(name_.c_str(), value->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

fs::path sourceDir() { return SHRINKWELL_SOURCE_DIR; }
fs::path buildDir() { return SHRINKWELL_BINARY_DIR; }
fs::path bundledProgram(const std::string& name) {
    const char* bundle = std::getenv("SHRINKWELL_TOOLS_BUNDLE");
    return (bundle && *bundle ? fs::path(bundle) : buildDir() / "libexec/shrinkwell") / name;
}
fs::path fixturesDir() { return sourceDir() / "tests" / "fixtures"; }

fs::path vmafModelsDir() { return sourceDir() / "data" / "vmaf"; }

fs::path sharedDir() {
    // A checkout that does not sit beside the shared data names it.
    const char* named = std::getenv("SHRINKWELL_SHARED_DIR");
    fs::path shared = named && *named ? fs::path(named) : sourceDir().parent_path() / "shared";
    return fs::is_directory(shared) ? shared : fs::path();
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

fs::path script(const fs::path& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

int runCommand(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// FNV-1a: stable across runs and builds, so a clip made by one test program is found by the next.
std::string commandKey(const std::vector<std::string>& args) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const auto& a : args) {
        for (unsigned char c : a + '\0') {
            hash ^= c;
            hash *= 1099511628211ull;
        }
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

} // namespace

fs::path generatedMedia(const std::string& name, const std::vector<std::string>& args) {
    static std::mutex mutex;
    std::lock_guard inProcess(mutex);
    // Keyed by the command as well as the name: a changed recipe makes a new clip instead of reusing a
    // stale one, and two tests that pick the same name for different clips do not share one. The clip
    // keeps its name, which tests see in listings and messages.
    const fs::path cache = buildDir() / "test-media";
    const std::string key = commandKey(args);
    fs::path dir = cache / key;
    fs::path out = dir / name;
    std::error_code ec;
    if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out;
    fs::create_directories(dir, ec);
    // Test programs run side by side under ctest -j: the first to want a clip makes it while the
    // others wait on its lock, then find it made instead of encoding it again.
    // Without a lock file (a read-only build folder) they may just make it twice. The lock and the
    // clip being written stay out of the clip's folder, which only ever holds whole clips.
    UniqueFd lock((::open((cache / (key + "-" + name + ".lock")).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)));
    while (lock.valid() && ::flock(lock.get(), LOCK_EX) < 0 && errno == EINTR) {
    }
    if (fs::exists(out, ec) && fs::file_size(out, ec) > 0) return out;
    fs::path partial = cache / (".partial-" + std::to_string(getpid()) + "-" + key + "-" + name);
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(partial.string());
    if (runCommand(argv) != 0) {
        fs::remove(partial, ec);
        return {};
    }
    // Written aside and renamed, so no reader ever sees half a clip, even from a program that was killed.
    fs::rename(partial, out, ec);
    if (ec) return {};
    return out;
}

bool returnsPromptlyOnFifo(const fs::path& fifo, const std::function<void()>& read) {
    if (::mkfifo(fifo.c_str(), 0600) != 0) return false;
    std::promise<void> done;
    auto returned = done.get_future();
    std::thread reader([&] {
        try {
            read();
        } catch (...) {
        }
        done.set_value();
    });
    const bool prompt =
        endsWithoutAWriter(fifo, [&] { return returned.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    reader.join();
    return prompt;
}

bool endsWithoutAWriter(const fs::path& fifo, const std::function<bool()>& ended) {
    constexpr auto limit = std::chrono::seconds(10);
    if (waitUntil(ended, limit)) return true;
    // Writers come and go until whatever waited on the pipe has given up.
    waitUntil(
        [&] {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            return ended();
        },
        limit);
    return false;
}

std::vector<std::filesystem::path> partialFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().find(".partial.") != std::string::npos) found.push_back(it->path());
    return found;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool poolsStarterStarted() {
    TaskPool pool(1);
    const Task task = pool.submit([](std::stop_token) {});
    return waitUntil([&] { return task.isDone(); }, std::chrono::seconds(10));
}

std::string threadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

::testing::AssertionResult startedElsewhere(const std::string& name, const std::function<std::shared_ptr<void>()>& work) {
    // The signals blocked on each thread named `name`, as /proc writes them (hex).
    const auto blockedSignals = [&name] {
        std::vector<std::string> masks;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string line;
            if (!std::getline(comm, line) || line != name) continue;
            std::ifstream status(task.path() / "status");
            while (std::getline(status, line))
                if (line.rfind("SigBlk:", 0) == 0) masks.push_back(line.substr(line.find_first_not_of(" \t", 7)));
        }
        return masks;
    };
    std::vector<std::string> masks;
    bool starter = false;
    std::thread([&] {
        makeThisThreadInteractive();
        starter = poolsStarterStarted(); // before the mask changes
        if (!starter) return;
        sigset_t usr2;
        sigemptyset(&usr2);
        sigaddset(&usr2, SIGUSR2);
        pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
        const auto held = work();
        // The starter names a thread just after starting it.
        waitUntil([&] { return !(masks = blockedSignals()).empty(); }, std::chrono::seconds(10));
    }).join();
    if (!starter) return ::testing::AssertionFailure() << "no pool ended an item within seconds";
    if (masks.size() != 1) return ::testing::AssertionFailure() << masks.size() << " threads named " << name;
    if (std::stoull(masks.front(), nullptr, 16) & (1ull << (SIGUSR2 - 1)))
        return ::testing::AssertionFailure() << "the window's thread started " << name;
    return ::testing::AssertionSuccess();
}

std::optional<long> ownTimeSlice() {
    std::ifstream sched("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/sched");
    for (std::string line; std::getline(sched, line);)
        if (line.rfind("se.slice", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    return std::nullopt;
}

bool returnsWithin(std::chrono::seconds limit, std::function<void()> work) {
    auto done = std::make_shared<std::promise<void>>();
    auto returned = done->get_future();
    std::thread([work = std::move(work), done]() mutable {
        work();
        work = nullptr; // what it owns goes before the answer
        done->set_value();
    }).detach();
    return returned.wait_for(limit) == std::future_status::ready;
}

} // namespace shrinkwell::test
