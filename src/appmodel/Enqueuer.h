#pragma once
// Turns the user's requests into queued jobs: the per-video quality choices, the settings every new
// job carries, the rules that keep copies and processed items out of the queue, and the processed and
// imported-copy identifiers read from the journal. Main thread only; the journal is read elsewhere.
#include "appmodel/AddToQueueAction.h"
#include "model/jobs/EncodeJob.h"
#include "model/media/MediaItem.h"
#include "model/settings/AppSettings.h"
#include "model/settings/JobOptions.h"
#include "queue/EncodeQueue.h"
#include "runtime/MainQueue.h"
#include "runtime/KeySet.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace shrinkwell {

// What one request to queue came to once its photos were checked.
struct EnqueueOutcome {
    int queued = 0;                  // jobs the queue took, videos and photos together
    bool awaitsConfirmation = false; // its photos wait as the pending photo run for the user's answer
    int unread = 0;                  // photos left out because their files were not read yet
    bool operator==(const EnqueueOutcome&) const = default;
    // What the user is told about the photos left out; empty when none was.
    std::string unreadSentence() const;
};

class Enqueuer {
public:
    using VideoQualities = std::unordered_map<MediaSource, QualityLevel>;

    // What the journal says is done, by journal key (MediaSource::journalKey).
    struct JournalSets {
        KeySet importedCopies; // copies this program imported into the library
        KeySet processed;      // validated items and imported copies
        // Photos whose last run was kept as it is or failed: queueing them again redoes the same
        // work to the same end, so only Retry runs them again.
        KeySet settledPhotos;
        bool operator==(const JournalSets&) const = default;
    };
    // Reads the journal file; may block, runs off the main thread.
    using JournalReader = std::function<JournalSets(const std::filesystem::path& journal)>;
    // Called once on the main thread, after the request returned, with what it came to.
    using Done = std::function<void(const EnqueueOutcome&)>;
    // Hears how many jobs the queue took for a request, once every item of it was checked.
    using Queued = std::function<void(int taken)>;
    // Whether an item was done or settled earlier; safe to call on any thread.
    using LeftOut = std::function<bool(const MediaItem&)>;
    // Takes the photos of a request; they reach the queue later through enqueueNow, but for those
    // `leftOut` names, which the check leaves out off the main thread. `done` hears how many the
    // queue took or that they wait for the user.
    using PhotoRunCheck = std::function<void(std::vector<MediaItem> photos, std::optional<EncodingProfile> profile,
                                             std::optional<PhotoQuality> photoQuality, Done done, LeftOut leftOut)>;

    Enqueuer(AppSettings& settings, QueueManager& queue, MainQueue& main, JournalReader reader = readJournal);
    ~Enqueuer();
    Enqueuer(const Enqueuer&) = delete;
    Enqueuer& operator=(const Enqueuer&) = delete;

    static JournalSets readJournal(const std::filesystem::path& journal);
    // The items a job can be made for: every video whose file could be read, and the photos that are
    // not kept as they are.
    static std::vector<MediaItem> eligible(std::vector<MediaItem> items, bool includePNG, bool includeRAW);
    static bool isEligible(const MediaItem& item, bool includePNG, bool includeRAW);

    // Set by the owner; without it photos are left out of every request.
    PhotoRunCheck checkPhotoRun;
    // Set by the owner: the photo as the model knows it now, since a list may still show the
    // placeholder of a photo whose files were read since.
    std::function<MediaItem(const MediaItem&)> currentPhoto;

    // --- Published state; each signal fires after its value changed
    const VideoQualities& videoQualities() const { return videoQualities_; }
    const KeySet& processedIdentifiers() const { return *processed_; }
    const KeySet& importedCopyIdentifiers() const { return importedCopies_; }
    Signal<> videoQualitiesChanged;
    Signal<> processedIdentifiersChanged; // also when only the settled photos changed
    Signal<> importedCopyIdentifiersChanged;

    // The video's own quality, else the settings' quality.
    QualityLevel videoQuality(const MediaSource& source) const;
    // The profile a video is queued with when the request names none.
    EncodingProfile videoProfile(const MediaItem& item) const;
    // Sets the quality of every video among the items (stills are skipped); one change is published.
    void selectVideoQuality(QualityLevel quality, const std::vector<MediaItem>& items);
    // The settings a new job takes with it, every optional filled but the pixel cap.
    JobOptions jobOptions() const;

    // Queues the videos and hands the photos to the run check; the videos are checked and joined to
    // the list in slices (QueueManager::enqueue). Returns how many videos joined the list during the
    // call; `done` hears every job the request added, photos included.
    int enqueue(std::vector<MediaItem> items, const std::optional<EncodingProfile>& profile = std::nullopt,
                std::optional<PhotoQuality> photoQuality = std::nullopt, Done done = {});
    // What Add to Queue would do for the selection of a list of that kind. It reads the list as it is,
    // without the stored jobs while they load: a shown count is counted again when they arrive.
    AddToQueueAction addToQueueAction(const std::vector<MediaItem>& items, SelectionList list) const;
    // Add to Queue pressed: a re-encode queues its video again (with the video's own profile unless
    // one is given), anything else goes through enqueue. Returns how many joined the list during the call.
    int enqueueSelection(const std::vector<MediaItem>& items,
                         const std::optional<EncodingProfile>& profile = std::nullopt, Done done = {});
    // Queues jobs for the eligible items, each checked and made as its turn comes; starts the queue
    // when the settings say so. Returns how many joined the list during the call; `queued` hears
    // how many the request added in all.
    int enqueueNow(std::vector<MediaItem> items, const std::optional<EncodingProfile>& profile,
                   std::optional<PhotoQuality> photoQuality, IgnoreJournal ignoreJournal, Queued queued = {});
    // A copy this program made, by its name or by the journal.
    bool isProcessedEarlier(const MediaItem& item) const;
    // A photo whose last run the journal records as kept as it is or failed.
    bool isSettledPhoto(const MediaItem& item) const;
    // Whether a video may be queued again although it was done: never a copy made by this program.
    bool canReencodeVideo(const MediaItem& item) const;
    // Queues one video again although the journal says it is done. Returns 1 when it joined the list
    // or waits for its turn behind an earlier request, else 0; `queued` hears whether it was added.
    int enqueueVideoAgain(const MediaItem& item, const EncodingProfile& profile, Queued queued = {});
    // Compress Again: a new job for each completed job among `ids` (QueueManager::compressAgain),
    // starting the queue as any adding does when the settings say so. Returns how many were added.
    int compressAgain(const std::set<std::string>& ids);
    // Reads both identifier sets from the journal in the background and publishes what changed.
    void refreshProcessed();

private:
    std::optional<std::string> qualityLabel(const MediaItem& item) const;
    // Runs `done` on the main thread after the caller returned.
    void answer(const Done& done, EnqueueOutcome outcome);
    void applyJournal(std::uint64_t read, JournalSets sets);
    // enqueueNow; with `leaveProcessed`, items done earlier are left out as their turn comes.
    int queueItems(std::vector<MediaItem> items, const std::optional<EncodingProfile>& profile,
                   std::optional<PhotoQuality> photoQuality, IgnoreJournal ignoreJournal, bool leaveProcessed, Queued queued);

    AppSettings& settings_;
    QueueManager& queue_;
    JournalReader reader_;
    VideoQualities videoQualities_;
    // Replaced whole by each read, so a request still on its way into the queue keeps the one it began with.
    std::shared_ptr<const KeySet> processed_ = std::make_shared<const KeySet>();
    KeySet importedCopies_;
    // Replaced, never changed, so a check on another thread may hold the one it was given.
    std::shared_ptr<const KeySet> settledPhotos_ = std::make_shared<const KeySet>();
    std::uint64_t startedReads_ = 0;
    std::uint64_t appliedRead_ = 0;
    MainQueueAnchor<Enqueuer> anchor_;
    TaskPool reads_{2, "Shrinkwell.jrnl"}; // last: reads stop before what they use goes away
};

} // namespace shrinkwell
