/*
 * Keeps a saved list of local video files: paths handed in are expanded, sifted and described on a
 * worker, then inserted, probed and saved. Workers are given copies and do not touch the list;
 * they post their results back through the anchor's weak handle, and the library applies them
 * there. Changes to the list go through setFiles, which rebuilds the items made from it. New
 * files, files found again and files to retry all lead to probeMissing, which probes in batches
 * and saves when a batch is through.
 */
#include "lists/LocalLibrary.h"

#include "platform/image/ImageFile.h"
#include "runtime/AtomicFile.h"
#include "runtime/Base64.h"
#include "runtime/Error.h"
#include "runtime/Json.h"
#include "runtime/Paths.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/Text.h"
#include "runtime/Utf8.h"
#include "tools/MediaProbe.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <system_error>
#include <unordered_set>

namespace shrinkwell {

namespace fs = std::filesystem;

void to_json(Json& j, const LocalLibrary::LocalRoot& root) {
    j = Json{{"path", root.path}, {"bookmark", base64Encode(root.bookmark)}};
}

void from_json(const Json& j, LocalLibrary::LocalRoot& root) {
    json::requireObject(j, "folder root");
    root.path = json::required<std::string>(j, "path");
    auto bookmark = base64Decode(json::required<std::string>(j, "bookmark"));
    if (!bookmark) throw JsonFormatError("The stored bookmark of a folder root is not Base64.");
    root.bookmark = std::move(*bookmark);
}

namespace {

// Two threads for the expansions and the existence checks, besides the probes of a batch.
constexpr std::size_t workerCount = LocalLibrary::probesPerBatch + 2;

// Checks the shape only; the constructor decides which version it accepts. A list without "roots"
// decodes as one with no roots, matching encodeContents, which leaves the key out when there are
// none.
std::optional<LocalLibrary::Contents> decodeContents(const Json& j) {
    return readOrAbsent([&] {
        json::requireObject(j, "local files list");
        LocalLibrary::Contents contents;
        contents.version = json::required<int>(j, "version");
        contents.files = json::required<std::vector<LocalFile>>(j, "files");
        contents.roots = json::optional<std::vector<LocalLibrary::LocalRoot>>(j, "roots").value_or(
            std::vector<LocalLibrary::LocalRoot>{});
        return contents;
    });
}

Json encodeContents(const std::vector<LocalFile>& files, const std::vector<LocalLibrary::LocalRoot>& roots) {
    Json j = Json::object();
    j["version"] = 1;
    j["files"] = files;
    if (!roots.empty()) j["roots"] = roots;
    return j;
}

// Whether a link stands for the file it points to or for itself.
enum class FollowLink { no, yes };

// Device and inode together name a file however its path is spelt. With links followed, a folder
// and a link to it give the same pair, which is what the comparison with excluded folders needs.
std::optional<std::pair<std::uint64_t, std::uint64_t>> identity(const fs::path& path, FollowLink link) {
    struct stat st {};
    if ((link == FollowLink::yes ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{st.st_dev, st.st_ino};
}

bool isHidden(const fs::path& path) { return path.filename().native().starts_with('.'); }

// A folder the file manager shows as one document: an application, a bundle, a photo library
// (ours is a folder holding library.db).
bool isPackage(const fs::path& folder) {
    static const std::set<std::string> packageExtensions{"app", "bundle", "framework", "plugin", "photoslibrary",
                                                         "fcpbundle", "imovielibrary"};
    if (packageExtensions.count(asciiLowercased(Paths::extension(folder.filename().native())))) return true;
    std::error_code error;
    return fs::is_regular_file(folder / "library.db", error);
}

std::string lowercaseExtension(const fs::path& path) { return asciiLowercased(Paths::extension(path.filename().native())); }

bool isVideoName(const fs::path& path) { return LocalLibrary::videoExtensions().count(lowercaseExtension(path)) > 0; }

// A file given by itself may carry any video name, also ones a folder's listing passes over; a
// name without an extension is left to the probe.
bool mayBeVideoName(const fs::path& path) {
    static const std::set<std::string> more{"ts", "m2t", "mod", "tod", "wmv", "asf", "flv", "f4v", "mxf",
                                            "vob", "ogv", "dv",  "qt",  "3g2", "divx", "y4m"};
    auto extension = lowercaseExtension(path);
    return extension.empty() || isVideoName(path) || more.count(extension) > 0;
}

bool isPhotoName(const fs::path& path) {
    static const std::set<std::string> photoExtensions{"jpg", "jpeg", "jpe", "heic", "heif", "hif", "avif", "png",
                                                       "tif", "tiff", "dng", "gif", "webp", "bmp", "cr2", "cr3",
                                                       "nef", "arw",  "orf", "rw2", "raf", "srw", "pef"};
    return photoExtensions.count(lowercaseExtension(path)) > 0;
}

// Photos by their first bytes (a JPEG named .mov is still a photo), else by their name.
bool isPhoto(const fs::path& path) {
    // A raw signature does not settle the matter: such a file is a photo only if its name says so,
    // so one named .dng counts and one named .mov does not.
    auto container = containerBySignature(path);
    if (container && *container != ImageContainer::raw) return true;
    return isPhotoName(path);
}

// The folder's video files, depth first; links to folders are neither followed nor kept.
bool isPhotoName(const fs::path& path);

// Adds to `found` and `leftOut` without resetting them. Hidden entries, packages, excluded folders
// and links to folders are passed over uncounted. A link to a video file is kept under the link's
// own path, but a link to a photo is neither kept nor counted.
void listFolder(const fs::path& folder, const LocalLibrary::Exclusions& excluded, std::vector<fs::path>& found,
                LocalLibrary::LeftOut& leftOut) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // A failure to open the folder or to move on ends the walk without throwing, and what was
    // found so far is kept.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const auto& entry = *it;
        if (isHidden(entry.path())) {
            if (entry.is_directory(error)) it.disable_recursion_pending();
            continue;
        }
        std::error_code statError;
        // Describes the entry itself, not what it points to, so that a linked folder can be told
        // from a real one below.
        auto status = entry.symlink_status(statError);
        if (statError) continue;
        if (fs::is_directory(status)) {
            auto id = identity(entry.path(), FollowLink::no);
            // Turning off the recursion keeps the iterator from entering the folder when it next
            // moves, so an excluded folder stays unlisted however deep it lies.
            if ((id && excluded.count(*id)) || isPackage(entry.path())) it.disable_recursion_pending();
            continue;
        }
        if (fs::is_symlink(status) && fs::is_directory(entry.path(), statError)) continue;
        // A FIFO or a device with a video name would block whoever opens it.
        if (isVideoName(entry.path()) && fs::is_regular_file(entry.path(), statError)) found.push_back(entry.path());
        else if (fs::is_regular_file(status)) ++(isPhotoName(entry.path()) ? leftOut.photos : leftOut.others);
    }
}

std::optional<TimePoint> fromTimestamp(const struct statx_timestamp& t) { return dateFromUnixTime(t.tv_sec, t.tv_nsec); }

// "a/./b/../c" becomes "a/c", as a lexically normalised path reads.
std::string standardized(const fs::path& path) {
    // lexically_normal keeps a trailing slash, so "/a/b/" would be listed apart from "/a/b". The
    // length check leaves the root "/" whole. Only the text is worked on; links are not resolved.
    auto normal = path.lexically_normal().native();
    if (normal.size() > 1 && normal.ends_with('/')) normal.pop_back();
    return normal;
}

} // namespace

const std::set<std::string>& LocalLibrary::videoExtensions() {
    static const std::set<std::string> extensions{"mov", "mp4",  "m4v",  "mkv", "avi", "mts",
                                                  "m2ts", "3gp", "webm", "hevc", "mpg", "mpeg"};
    return extensions;
}

std::optional<Toolchain> LocalLibrary::discoverTools() {
    return readOrAbsent([] { return Toolchain::discover(); });
}

ProbeResult LocalLibrary::runMediaProbe(const fs::path& file, const Toolchain& tools, std::stop_token token) {
    return MediaProbe{tools}.probe(file, token);
}

std::string LocalLibrary::unreadableVideo(const fs::path& file) {
    return quotedName(file) + " could not be read as a video: it may be damaged, cut short or not a video. Check that "
                              "it plays in a video player, or remove it from the list.";
}

LocalLibrary::LocalLibrary(fs::path path, MainQueue& main, ToolchainProvider toolchain, Probe probe)
    : path_(std::move(path)), main_(main), toolchain_(std::move(toolchain)), probe_(std::move(probe)),
      anchor_(main, *this), workers_(workerCount, "Shrinkwell.file") {
    // No contents, or a version other than 1, leaves the list empty. Nothing is probed here: files
    // saved without an answer wait for the next probeMissing.
    auto json = loadJsonFile(path_, maxFileBytes);
    auto contents = json ? decodeContents(*json) : std::nullopt;
    if (contents && contents->version == 1) {
        roots_ = std::move(contents->roots);
        setFiles(std::move(contents->files));
    }
}

// The anchor is released first, so that results posted while the workers wind down find no library
// to act on.
LocalLibrary::~LocalLibrary() {
    anchor_.release();
    workers_.shutdown();
}

void LocalLibrary::setExcludedFolders(std::vector<fs::path> folders) { excludedFolders_ = std::move(folders); }

// The one place that replaces files_, which keeps items_ in step with it: one item per file, in
// the same order. It does not save; a caller whose change must last does that afterwards.
void LocalLibrary::setFiles(std::vector<LocalFile> files) {
    files_ = std::move(files);
    items_.clear();
    items_.reserve(files_.size());
    for (const auto& file : files_) items_.emplace_back(file);
    filesChanged();
}

// Adding

LocalLibrary::Exclusions LocalLibrary::exclusionsOf(const std::vector<fs::path>& folders) {
    Exclusions excluded;
    // Links are followed, and a folder that cannot be looked up adds no exclusion.
    for (const auto& folder : folders)
        if (auto id = identity(folder, FollowLink::yes)) excluded.insert(*id);
    return excluded;
}

// Gives the sentence to show when a path must not be added. Nothing is also the answer for a path
// that does not exist, which expand then turns into no files. The order counts: a photo inside an
// excluded folder is refused for the folder, and pipes and devices are turned away before isPhoto
// looks at the first bytes.
std::optional<std::string> LocalLibrary::refusal(const fs::path& path, const Exclusions& excluded) {
    std::error_code error;
    auto status = fs::status(path, error);
    if (error || !fs::exists(status)) return std::nullopt;
    // Compares the path and each folder above it by identity: "/v/jobs/a.mov" is tested as itself,
    // then as "/v/jobs", "/v" and "/". The root and the empty path are their own parents, which
    // ends the loop.
    for (auto folder = fs::path(standardized(path)); ; folder = folder.parent_path()) {
        if (auto id = identity(folder, FollowLink::yes); id && excluded.count(*id))
            return quotedName(path.filename()) +
                   " is in one of Pressbloom’s own folders, which hold originals, copies and work files. Add "
                   "videos from their own folders.";
        if (folder == folder.parent_path()) break;
    }
    // A folder handed in by itself is accepted even when it is a package; isPackage is asked only
    // about folders found inside it.
    if (fs::is_directory(status)) return std::nullopt;
    // Opening one would keep the reader waiting for a writer, or reading without end.
    if (!fs::is_regular_file(status))
        return quotedName(path.filename()) +
               " is a pipe, a device or a socket, not a video file. Add video files, or folders that hold them.";
    if (isPhoto(path))
        return quotedName(path.filename()) + " is a photo. Photos are compressed from the photo library.";
    if (!mayBeVideoName(path))
        return quotedName(path.filename()) + " is not a video. Add video files, or folders that hold them.";
    return std::nullopt;
}

// A single file comes back whatever its name, since refusal has already judged it. `leftOut` is
// written only for a folder.
std::vector<fs::path> LocalLibrary::expand(const fs::path& path, const Exclusions& excluded, LeftOut* leftOut) {
    std::error_code error;
    auto status = fs::status(path, error);
    if (error || !fs::exists(status)) return {};
    if (!fs::is_directory(status)) return {path};
    std::vector<fs::path> found;
    LeftOut left;
    listFolder(path, excluded, found, left);
    if (leftOut) *leftOut = left;
    // A directory is read in no fixed order; sorting by the path's bytes makes the result
    // repeatable, with "B.mov" before "a.mov".
    std::stable_sort(found.begin(), found.end(),
                     [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return found;
}

std::optional<std::string> LocalLibrary::leftOutSentence(const fs::path& folder, const LeftOut& leftOut) {
    if (leftOut.photos == 0 && leftOut.others == 0) return std::nullopt;
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string what;
    if (leftOut.photos > 0) what = count(leftOut.photos, "photo", "photos");
    if (leftOut.photos > 0 && leftOut.others > 0) what += " and ";
    if (leftOut.others > 0) what += count(leftOut.others, "other file", "other files");
    // The verb follows the sum of both counts: "1 photo was", but "1 photo and 1 other file were".
    const bool one = leftOut.photos + leftOut.others == 1;
    return "From " + quotedName(fs::path(standardized(folder)).filename()) + ", " +
           what + (one ? " was" : " were") + " not added: only videos are added from a folder." +
           (leftOut.photos > 0 ? " Photos are compressed from the photo library." : "");
}

std::vector<LocalFile> LocalLibrary::describe(const std::vector<fs::path>& paths, TimePoint now) {
    std::vector<LocalFile> described;
    described.reserve(paths.size());
    for (const auto& path : paths) {
        LocalFile file;
        file.path = standardized(path);
        file.addedAt = now;
        struct statx sx {};
        // statx can report a creation time, which plain stat does not. The mask tells which times
        // the file system filled in, so an unsupported one is not copied as a false date. A file
        // that cannot be examined is still listed, without size or dates.
        if (::statx(AT_FDCWD, file.path.c_str(), 0, STATX_SIZE | STATX_BTIME | STATX_MTIME, &sx) == 0) {
            file.sizeBytes = std::int64_t(sx.stx_size);
            if (sx.stx_mask & STATX_BTIME) file.creationDate = fromTimestamp(sx.stx_btime);
            if (sx.stx_mask & STATX_MTIME) file.modificationDate = fromTimestamp(sx.stx_mtime);
        }
        described.push_back(std::move(file));
    }
    return described;
}

// Returns how many paths were handed in, not how many files will be listed: a folder counts as
// one, and its contents are not known until the worker has run.
std::size_t LocalLibrary::add(std::vector<fs::path> paths) {
    if (paths.empty()) return 0;
    auto count = paths.size();
    // Lowered again in the step posted back, so the count covers both the worker's time and the
    // wait for the result to be applied.
    ++addingCount_;
    auto folders = excludedFolders_;
    folders.push_back(path_.parent_path());
    workers_.submit([weak = anchor_.weak(), paths = std::move(paths), folders = std::move(folders)](std::stop_token) {
        auto excluded = exclusionsOf(folders);
        std::vector<fs::path> found;
        std::vector<std::string> refusals;
        for (const auto& path : paths) {
            if (auto refused = refusal(path, excluded)) {
                refusals.push_back(std::move(*refused));
                continue;
            }
            LeftOut leftOut;
            auto expanded = expand(path, excluded, &leftOut);
            found.insert(found.end(), expanded.begin(), expanded.end());
            if (auto sentence = leftOutSentence(path, leftOut)) refusals.push_back(std::move(*sentence));
        }
        auto described = describe(found, Clock::now());
        weak.later([described = std::move(described), refusals = std::move(refusals)](LocalLibrary& library) mutable {
            --library.addingCount_;
            library.insert(std::move(described));
            if (!refusals.empty()) library.refused(refusals);
        });
    });
    return count;
}

// Puts new files ahead of the listed ones. The set starts with the listed paths and takes in each
// new one, so repeats within `added` are dropped too: adding a, c, a to a list holding b gives a,
// c, b. When nothing is kept, nothing is saved or probed.
void LocalLibrary::insert(std::vector<LocalFile> added) {
    std::unordered_set<std::string> listed;
    for (const auto& file : files_) listed.insert(file.path);
    std::vector<LocalFile> kept;
    for (auto& file : added)
        if (listed.insert(file.path).second) kept.push_back(std::move(file));
    if (kept.empty()) return;
    kept.insert(kept.end(), files_.begin(), files_.end());
    setFiles(std::move(kept));
    save();
    probeMissing();
}

// A failed write is reported and goes no further, so the list in memory stays in use and the next
// save writes all of it again.
void LocalLibrary::save() {
    try {
        fs::create_directories(path_.parent_path());
        AtomicFile::write(path_, dumpJson(encodeContents(files_, roots_)));
    } catch (const std::exception& e) {
        std::cout << "Could not save local files: " << e.what() << std::endl;
    }
}

void LocalLibrary::remove(const std::set<std::string>& paths) {
    auto files = files_;
    std::erase_if(files, [&](const LocalFile& f) { return paths.count(f.path) > 0; });
    // Runs after the files are filtered, because a root stays only while a remaining file is the
    // root itself or lies below it. The added slash keeps "/v/trip" from claiming
    // "/v/trip2/a.mov".
    std::erase_if(roots_, [&](const LocalRoot& root) {
        auto prefix = root.path.ends_with('/') ? root.path : root.path + "/";
        return std::none_of(files.begin(), files.end(), [&](const LocalFile& f) {
            return f.path == root.path || f.path.starts_with(prefix);
        });
    });
    setFiles(std::move(files));
    save();
}

// Availability

void LocalLibrary::refreshAvailability() {
    std::vector<std::string> paths;
    for (const auto& file : files_) paths.push_back(file.path);
    workers_.submit([weak = anchor_.weak(), paths = std::move(paths)](std::stop_token) {
        std::set<std::string> existing;
        for (const auto& path : paths) {
            std::error_code error;
            // The link itself is looked up, so a link whose target is gone still counts as
            // existing.
            if (fs::exists(fs::symlink_status(path, error))) existing.insert(path);
        }
        weak.later([paths, existing = std::move(existing)](LocalLibrary& library) {
            library.applyAvailability(paths, existing);
        });
    });
}

// Only the paths the check looked at are judged: a file added while it ran was never looked for.
void LocalLibrary::applyAvailability(const std::vector<std::string>& checked, const std::set<std::string>& existing) {
    std::unordered_set<std::string> looked(checked.begin(), checked.end());
    auto files = files_;
    bool changed = false;
    for (auto& file : files) {
        if (!looked.count(file.path)) continue;
        bool exists = existing.count(file.path) > 0;
        // A file's return clears only the not-found problem, and only a file without a problem is
        // given it, so a probe's verdict is left alone.
        if (exists && file.problem == fileNotFound) {
            file.problem.reset();
            changed = true;
        } else if (!exists && !file.problem) {
            file.problem = fileNotFound;
            changed = true;
        }
    }
    if (!changed) return;
    setFiles(std::move(files));
    save();
    // A file that has come back without a probe result is taken up here.
    probeMissing();
}

// Probing

struct LocalLibrary::ProbeBatch {
    Toolchain tools;
    std::vector<std::string> paths;
    // `next` is the first path not yet started and `answered` counts the finished ones. Both
    // change only in steps run for the library, not on the workers, so they need no lock.
    std::size_t next = 0;
    std::size_t answered = 0;
};

void LocalLibrary::setProbingCount(int count) {
    count = std::max(count, 0);
    if (count == probingCount_) return;
    probingCount_ = count;
    probingCountChanged();
}

void LocalLibrary::probeMissing() {
    auto tools = toolchain_ ? toolchain_() : std::nullopt;
    if (!tools) return;
    auto batch = std::make_shared<ProbeBatch>();
    batch->tools = std::move(*tools);
    // A file with a problem is passed over until retry or applyAvailability clears it, so a
    // damaged file is not probed again on every call.
    for (const auto& file : files_)
        if (!file.probe && !file.problem) batch->paths.push_back(file.path);
    if (batch->paths.empty()) return;
    // Added rather than set, because batches can overlap; applyAnswer takes one off for each
    // answer.
    setProbingCount(probingCount_ + int(batch->paths.size()));
    // Starts only the first few; afterwards each answer starts the next. If the limit were 4, a
    // batch of 10 would start 4 here and 6 from applyAnswer.
    for (int i = 0; i < probesPerBatch && batch->next < batch->paths.size(); ++i) startProbe(batch);
}

// One probe raced against its time limit: when the limit passes first, the probe is cancelled
// (ending its ffprobe) and answers only once it has actually stopped.
void LocalLibrary::startProbe(const std::shared_ptr<ProbeBatch>& batch) {
    auto path = batch->paths[batch->next++];
    auto timedOut = std::make_shared<std::atomic<bool>>(false);
    // Filled in below with the handle of the submitted work, which needs it beforehand so that its
    // timer can cancel it.
    auto task = std::make_shared<Task>();
    auto work = [main = &main_, weak = anchor_.weak(), batch, path, timedOut, task,
                 probe = probe_](std::stop_token token) {
        // The timer starts inside the work, so time spent waiting for a free worker does not count
        // towards the limit. It holds the task weakly and so does not keep a finished one alive.
        std::weak_ptr<Task> timerTask = task;
        main->postAfter(probeTimeLimit, [timedOut, timerTask] {
            // Set before the cancel, so that the handler for CancelledError can tell a passed
            // limit from a shutdown.
            timedOut->store(true);
            if (auto t = timerTask.lock()) t->cancel();
        });
        Answer answer{path, std::nullopt, std::nullopt};
        try {
            auto result = probe(path, batch->tools, token);
            if (result.width != 0 && !result.videoCodec.empty()) answer.result = std::move(result);
            else answer.problem = noVideoStream;
        } catch (const CancelledError&) {
            if (!timedOut->load()) return; // the library is going away
            answer.problem = tookTooLong;
        } catch (const ToolError&) {
            answer.problem = unreadableVideo(path);
        } catch (const std::exception& e) {
            answer.problem = e.what();
        }
        weak.later([batch, answer = std::move(answer)](LocalLibrary& library) mutable {
            library.applyAnswer(batch, std::move(answer));
        });
    };
    *task = workers_.submit(std::move(work));
}

void LocalLibrary::applyAnswer(const std::shared_ptr<ProbeBatch>& batch, Answer answer) {
    // Found by path, since the list may have changed while the probe ran. The answer for a removed
    // file is dropped, but the counts below still move, or the batch would never end.
    auto it = std::find_if(files_.begin(), files_.end(), [&](const LocalFile& f) { return f.path == answer.path; });
    if (it != files_.end()) {
        auto files = files_;
        auto& file = files[std::size_t(it - files_.begin())];
        // An answer carries either a result or a problem; assigning both clears the one that no
        // longer holds.
        file.probe = std::move(answer.result);
        file.problem = std::move(answer.problem);
        setFiles(std::move(files));
    }
    setProbingCount(probingCount_ - 1);
    ++batch->answered;
    // The list is saved with the batch's last answer instead of after every probe.
    if (batch->next < batch->paths.size()) startProbe(batch);
    else if (batch->answered == batch->paths.size()) save();
}

// Clears the result along with the problem, because probeMissing passes over a file that has
// either. When no path matches, the list stays as it is, but files still waiting for a probe are
// taken up all the same.
void LocalLibrary::retry(const std::set<std::string>& paths) {
    auto files = files_;
    bool matched = false;
    for (auto& file : files)
        if (paths.count(file.path)) {
            file.problem.reset();
            file.probe.reset();
            matched = true;
        }
    if (matched) setFiles(std::move(files));
    probeMissing();
}

} // namespace shrinkwell
