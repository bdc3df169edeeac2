#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace shrinkwell::test {

// Copies of the jobs, each in a block of its own, as the queue's list holds them and hands them on.
template <typename Job, typename... More>
std::vector<std::unique_ptr<Job>> boxed(const Job& job, const More&... more) {
    std::vector<std::unique_ptr<Job>> jobs;
    jobs.push_back(std::make_unique<Job>(job));
    (jobs.push_back(std::make_unique<Job>(more)), ...);
    return jobs;
}

// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    // The same under `parent` instead.
    explicit TempDir(const std::filesystem::path& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

// A fresh folder on another file system than `here` (/dev/shm, a memory disk on most machines); null
// when there is none, and the test then skips.
std::unique_ptr<TempDir> tempDirOnAnotherDisk(const std::filesystem::path& here);

// Sets (or, with nullopt, unsets) an environment variable for one scope and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

std::filesystem::path sourceDir();
std::filesystem::path buildDir();
// tests/fixtures: small hand-written fixtures kept in the repository.
std::filesystem::path fixturesDir();
// ../shared beside the repository, or SHRINKWELL_SHARED_DIR when set (read-only data); empty when it is
// not there.
std::filesystem::path sharedDir();
// data/vmaf: the VMAF models that ship with the program.
std::filesystem::path vmafModelsDir();
// One of the program's own tools: in SHRINKWELL_TOOLS_BUNDLE when set, else as built here.
std::filesystem::path bundledProgram(const std::string& name);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& contents);
// The files in `folder` named as copies still being written ("Clip.3F9A04C2.partial.mov").
std::vector<std::filesystem::path> partialFiles(const std::filesystem::path& folder);
// An executable shell script at `path` running `body`: a stand-in for a tool.
std::filesystem::path script(const std::filesystem::path& path, const std::string& body);

// A media clip made once per build folder with ffmpeg from its arguments and shared by every test
// program: cached as `name` (whose extension picks the container) in a folder keyed by `args`.
// `args` are the ffmpeg arguments between "-y" and the output path, for example
// {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v", "libx264"}.
// Returns an empty path (and the test should skip) when ffmpeg is missing or fails.
std::filesystem::path generatedMedia(const std::string& name, const std::vector<std::string>& args);

// Makes a FIFO at `fifo`, runs `read` on another thread and says whether it returned within a few
// seconds. A reader that blocked on the FIFO is released by opening it for writing, so a test that
// finds the fault fails rather than hangs.
bool returnsPromptlyOnFifo(const std::filesystem::path& fifo, const std::function<void()>& read);
// Polls `ended` for a few seconds and says whether it held by then. When it did not, something may
// wait to open the FIFO at `fifo` for reading: writers come and go there until `ended` holds (for a
// few more seconds at most), so that the test fails in seconds and whatever waited can end.
bool endsWithoutAWriter(const std::filesystem::path& fifo, const std::function<bool()>& ended);

// Runs `work` on a thread of its own and says whether it returned within `limit`. One that does not
// is left running, so a test that finds a hang fails rather than hangs; `work` must own what it uses.
bool returnsWithin(std::chrono::seconds limit, std::function<void()> work);

// Polls `done` until it holds or `limit` passes; whether it held. For what has no timed wait of its
// own (a std::latch), so that a broken rule fails the test instead of hanging it.
bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60));

// Makes the task pools' starter exist, as a submit from the calling thread does (an interactive one
// asks the starter for the worker), and says whether the item submitted ended within a few seconds:
// polled, so a pool that never tells a waiter of an ended item fails the test instead of hanging it.
bool poolsStarterStarted();

// The calling thread's name as the kernel keeps it (its first 15 characters).
std::string threadName();

// Runs `work` on a thread made like the window's (interactive, and the only one blocking SIGUSR2),
// then, while what it returns lives, whether the one thread named `name` was started elsewhere: a
// thread takes the signal mask of the thread that starts it, and starting one on the window's thread
// waits for the address space's lock. The failure says what was found.
::testing::AssertionResult startedElsewhere(const std::string& name, const std::function<std::shared_ptr<void>()>& work);

// The calling thread's time slice in nanoseconds as the kernel reports it; none where the kernel does
// not say (it does with scheduler debugging built in).
std::optional<long> ownTimeSlice();

// Runs a command (argv form, no shell) and returns its exit status, or -1 when it cannot start.
int runCommand(const std::vector<std::string>& argv);

} // namespace shrinkwell::test
