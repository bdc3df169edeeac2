/*
 * Assembles a ComparisonView whose lookup, probe and queue answers come from this harness, while
 * the clip and the samples are real ffmpeg output. A test calls makeClip() first, since it writes
 * the clip and the Temp folder that later steps read, and then open(), which wires the callbacks
 * into the view. Nearly all of those callbacks read the harness's fields when they run, so a test
 * can steer them. Players share one clock, so one advance moves each column. The harness must
 * outlive the views it opens, because their callbacks point back into it.
 */
#pragma once
// A Compare window over generated clips: the original is made with ffmpeg's test source, every
// sample is a real encode of the compared range, and the window plays them on the Qt main queue, on
// a player clock that moves only when the test moves it.
#include "ManualPlayerClock.h"
#include "ui/base/QtMainQueue.h"
#include "ui/compare/ComparisonView.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace shrinkwell::test {

struct ComparisonHarness {
    // Declared first and so destroyed last: the folder goes only after the other members.
    QTemporaryDir dir;
    QtMainQueue main{QCoreApplication::instance()};
    ManualPlayerClock clock;
    std::filesystem::path clip;
    // Sets the length of the generated clip and also the duration that item() and the probe
    // report, so change it before makeClip() or the two disagree.
    double clipSeconds = 4;
    int queued = 0;
    bool resolves = true;
    std::function<void()> probeFails = [] {}; // runs before each probe: a test makes it throw

    std::filesystem::path folder() const { return dir.path().toStdString(); }

    // 320×240 at 30 fps with a tone; false when ffmpeg is missing.
    bool makeClip() {
        clip = folder() / "clip.mp4";
        std::filesystem::create_directories(folder() / "Temp");
        std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=30:duration=" +
                              std::to_string(clipSeconds) + " -f lavfi -i sine=frequency=440:duration=" +
                              std::to_string(clipSeconds) + " -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " +
                              clip.string();
        // A shell that cannot find ffmpeg returns a non-zero status, so a missing tool and a
        // failed encode both give false.
        return std::system(command.c_str()) == 0 && std::filesystem::exists(clip);
    }

    // The facts are typed in to match what makeClip() generates; only the size is read from disk,
    // and file_size throws if the clip does not exist yet.
    MediaItem item() const {
        MediaItem i;
        i.source = MediaSource::file(clip.string());
        i.filename = "clip.mp4";
        i.kind = MediaKind::video;
        i.duration = Seconds{clipSeconds};
        i.width = 320;
        i.height = 240;
        i.sizeBytes = std::int64_t(std::filesystem::file_size(clip));
        ProbeResult p;
        p.width = 320;
        p.height = 240;
        p.frameRate = 30;
        p.duration = Seconds{clipSeconds};
        p.videoCodec = "h264";
        i.probe = p;
        return i;
    }

    ComparisonModel::Services services() {
        return {
            .discover = [] { return Toolchain{}; },
            .locate = [this](const MediaItem&, bool, const std::function<void(double)>&) { return std::optional(clip); },
            .probe = [this](const Toolchain&, const std::filesystem::path& file, std::stop_token) {
                probeFails();
                ProbeResult p;
                p.width = 320;
                p.height = 240;
                p.frameRate = 30;
                p.duration = Seconds{clipSeconds};
                p.sizeBytes = std::int64_t(std::filesystem::file_size(file));
                return p;
            },
            // The range cut out and encoded again, as a sample is: its time 0 is the range's start.
            .encode = [](const Toolchain&, const MediaItem&, const std::filesystem::path& source, const ProbeResult&,
                         const EncodingProfile& profile, double start, double length,
                         const std::filesystem::path& output, const ComparisonModel::NoteHandler& onNote,
                         std::stop_token) {
                // Both -ss and -t stand before -i and so limit what is read: start 1 and length 2
                // take seconds 1 to 3 of the source.
                std::string command = "ffmpeg -v error -y -ss " + std::to_string(start) + " -t " +
                                      std::to_string(length) + " -i " + source.string() +
                                      " -c:v libx264 -preset ultrafast -crf " + std::to_string(profile.sdrCRF) +
                                      " -pix_fmt yuv420p -c:a aac " + output.string();
                if (std::system(command.c_str()) != 0) throw std::runtime_error("The sample could not be encoded.");
                // Reached only after a successful encode; a CRF of 26 sends no note, 27 does.
                if (profile.sdrCRF >= 27) onNote("The low level keeps fine grain only in still scenes.");
            },
            .workspace = [this] { return Workspace(folder()); },
            .makePlayer = [this] { return std::make_unique<Player>(main, Player::SoundFactory{}, &clock); },
        };
    }

    std::unique_ptr<ComparisonView> open(QWidget* parent = nullptr) {
        ComparisonView::Parts parts;
        parts.main = &main;
        parts.comparison = std::make_unique<ComparisonModel>(main, services(), clock);
        // The first enqueueAgain returns 1 and later ones 0, yet queued keeps counting: two calls
        // leave it at 2.
        parts.queueing = {
            .canReencode = [](const MediaItem&) { return true; },
            .enqueueAgain = [this](const MediaItem&, const EncodingProfile&) { return queued++ == 0 ? 1 : 0; },
            .beep = [] {},
        };
        parts.resolve = [this](const MediaSource&, std::function<void(std::optional<MediaItem>)> done) {
            auto answer = resolves ? std::optional(item()) : std::nullopt;
            // The answer is fixed now but delivered from the event loop, after resolve has
            // returned, so a test has to let events run before the view can leave its initial
            // state.
            QTimer::singleShot(0, [done, answer] { done(answer); });
        };
        EncodingProfile profile;
        profile.output.resolution = OutputResolution::automatic;
        return std::make_unique<ComparisonView>(ComparisonRequest{MediaSource::file(clip.string()), profile},
                                                std::move(parts), parent);
    }

    // Counts the direct entries of Temp, whatever they are, and throws if makeClip() has not
    // created the folder.
    std::size_t samplesOnDisk() const {
        return std::distance(std::filesystem::directory_iterator(folder() / "Temp"),
                             std::filesystem::directory_iterator());
    }
};

} // namespace shrinkwell::test
