#pragma once
// One Photos photo compressed at every photo quality into a work folder of its own, with the real
// sizes and, on demand, the decoded pictures; for a Live Photo only its video is compressed. The
// encodes of every preview share one serial queue, one photo at a time. Main thread only, except
// the encoder and decoder, which run on workers.
#include "model/media/MediaItem.h"
#include "model/media/MediaKind.h"
#include "model/photos/PhotoDownscale.h"
#include "platform/image/Bitmap.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

class PhotoVariantsModel {
public:
    struct State {
        enum class Case { idle, working, ready, notLocal, failed };
        Case value = Case::idle;
        std::string message; // only for `failed`: a sentence for the user
        static State idle() { return {}; }
        static State working() { return {Case::working, {}}; }
        static State ready() { return {Case::ready, {}}; }
        static State notLocal() { return {Case::notLocal, {}}; }
        static State failed(std::string m) { return {Case::failed, std::move(m)}; }
        bool operator==(const State&) const = default;
    };
    struct Variant {
        std::int64_t bytes = 0; // a Live Photo's: its still plus the compressed video
        std::optional<std::filesystem::path> file;      // the compressed still; none for a Live Photo
        std::optional<std::filesystem::path> videoFile; // a Live Photo's compressed video
        bool operator==(const Variant&) const = default;
    };
    // What an encoder wrote for one item.
    struct Output {
        std::optional<std::filesystem::path> sourceFile; // the exported original still
        std::int64_t sourceBytes = 0; // the still's size, or a Live Photo's original video's
        std::map<PhotoQuality, Variant> outputs;
        std::optional<std::filesystem::path> videoFile; // a Live Photo's exported original video
    };
    // Writes the variants of the item into the folder; none when its original is not on this
    // computer. Runs on the shared encode queue and stops between qualities once asked to.
    using Encoder = std::function<std::optional<Output>(const MediaItem&, const std::filesystem::path& folder,
                                                        PhotoResolution, std::stop_token)>;
    using Decoder = std::function<std::optional<Bitmap>(const std::filesystem::path&, std::stop_token)>;
    using OnMeasured = std::function<void(PhotoQuality, std::int64_t original, std::int64_t variant)>;
    using Picture = std::shared_ptr<const Bitmap>;

    static constexpr PhotoQuality qualities[] = {PhotoQuality::high, PhotoQuality::balanced, PhotoQuality::smaller};

    PhotoVariantsModel(MainQueue& main, Encoder encoder, Decoder decoder);
    ~PhotoVariantsModel();
    PhotoVariantsModel(const PhotoVariantsModel&) = delete;
    PhotoVariantsModel& operator=(const PhotoVariantsModel&) = delete;

    // Starts the work for the item; the item already in work (or done) changes nothing.
    void prepare(const MediaItem& item, const std::filesystem::path& workDirectory, PhotoResolution resolution,
                 OnMeasured onMeasured);
    // Stops the work, forgets every result and removes the work folder.
    void discard();
    void loadImage(PhotoQuality quality);
    void loadImages(std::optional<PhotoQuality> first);

    const State& state() const { return state_; }
    std::int64_t originalBytes() const { return originalBytes_; }
    const std::map<PhotoQuality, Variant>& variants() const { return variants_; }
    const std::map<PhotoQuality, Picture>& images() const { return images_; }
    const std::set<PhotoQuality>& decoding() const { return decoding_; }
    bool stillUnchanged() const { return stillUnchanged_; }
    const std::optional<std::filesystem::path>& originalFile() const { return originalFile_; }
    const std::optional<std::filesystem::path>& originalVideoFile() const { return originalVideoFile_; }
    const std::optional<std::string>& key() const { return key_; }
    const std::optional<std::filesystem::path>& directory() const { return directory_; }

    Signal<> changed;

    // The queue every preview's encodes share.
    static TaskPool& encodeQueue();

private:
    void apply(std::uint64_t generation, std::int64_t itemBytes, bool isLive, std::optional<Output> output,
               const OnMeasured& onMeasured);

    MainQueue& main_;
    Encoder encoder_;
    Decoder decoder_;
    State state_;
    std::int64_t originalBytes_ = 0;
    std::map<PhotoQuality, Variant> variants_;
    std::map<PhotoQuality, Picture> images_;
    std::set<PhotoQuality> decoding_;
    bool stillUnchanged_ = false;
    std::optional<std::filesystem::path> originalFile_;
    std::optional<std::filesystem::path> originalVideoFile_;
    std::optional<std::string> key_;
    std::uint64_t generation_ = 0;
    Task task_;
    std::vector<Task> decodes_; // the pictures asked for since the last discard
    std::optional<std::filesystem::path> directory_;
    MainQueueAnchor<PhotoVariantsModel> anchor_{main_, *this};
};

} // namespace shrinkwell
