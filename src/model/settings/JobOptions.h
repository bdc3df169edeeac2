#pragma once
// The settings a job takes with it when it is queued, so a job resumed after a restart runs as it
// was queued. The optional fields are optional only so that older records still read; a job built
// from the settings fills every one.
#include "model/photos/LivePairSizes.h"
#include "model/settings/OriginalsLayout.h"
#include "model/photos/PhotoDownscale.h"
#include "model/settings/SettingsEnums.h"
#include "runtime/Dates.h"
#include "runtime/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace shrinkwell {

// Where a job writes: the folders the settings name and the program's own journal. Always absolute.
struct JobFolders {
    std::string compressed;
    std::string originals;
    std::string temporary;
    std::string journal;
    bool operator==(const JobFolders&) const = default;
};

struct JobOptions {
    std::string compressedDirectory;
    std::string originalsDirectory;
    std::optional<std::string> temporaryDirectory;
    std::optional<bool> copyLocalOriginals;
    bool includeDolbyVision = false;
    bool writeSearchMarker = true;
    Seconds maxDurationDifference{0.25};
    CollisionPolicy collisionPolicy = CollisionPolicy::uniqueName;
    bool addToAlbum = true;
    std::string albumName;
    std::string journalPath;
    std::optional<bool> importIntoPhotos;
    std::optional<bool> copyAlbums;
    std::optional<bool> copyTitles;
    std::optional<std::vector<std::string>> copyKeywords;
    std::optional<bool> deleteOriginalWhenDone;
    std::optional<bool> keepOriginals; // absent counts as on
    std::optional<bool> keepCompressedCopies;
    std::optional<double> photoQuality; // HEIC quality, 0 to 1
    std::optional<std::int64_t> photoMaxPixels;
    std::optional<bool> includePNG;
    std::optional<bool> includeRAW;
    std::optional<bool> keepEditsEditable;
    std::optional<OriginalsLayout> originalsLayout;

    bool keepsOriginals() const { return keepOriginals.value_or(true); }
    // Whether the job was queued to write into these folders (a job stored without its own work
    // folder works in the private one, which is always ours). The journal is not compared: a job
    // always records in the program's own.
    bool writesInto(const JobFolders& folders) const;
    void setFolders(const JobFolders& folders);

    bool operator==(const JobOptions&) const = default;
};
void to_json(Json& j, const JobOptions& options);
// Refuses a folder or journal that is a relative path: read relative to whatever folder the program
// runs in, it could name anything. An empty one reads as not given.
void from_json(const Json& j, JobOptions& options);

// What a completed job produced.
struct JobOutcomeResult {
    std::string outputPath;
    std::optional<std::string> originalPath;
    std::optional<std::vector<std::string>> originalPaths; // main file first
    std::int64_t sourceSize = 0;
    std::int64_t outputSize = 0;
    std::optional<std::int64_t> archivedSize; // the files moved into Originals
    std::vector<std::string> warnings;
    std::optional<std::string> importedAssetIdentifier;
    std::optional<bool> importVerified;
    std::optional<bool> fieldsCopied;
    bool outputKept = false; // the copy at outputPath stays on disk after the job
    bool originalInAlbum = false; // the original went into the job's album in the library
    std::optional<Encoder> actualEncoder;
    std::optional<LivePairSizes> pairSizes;
    std::optional<PhotoResize> photoResize;
    bool operator==(const JobOutcomeResult&) const = default;
};
void to_json(Json& j, const JobOutcomeResult& result);
void from_json(const Json& j, JobOutcomeResult& result);

// How a job ended, as the job processor reports it to the queue. Kept in memory only.
struct JobOutcome {
    using Result = JobOutcomeResult;
    struct Completed {
        Result result;
        bool operator==(const Completed&) const = default;
    };
    struct Failed {
        std::string message;
        std::vector<std::string> warnings;
        // A good copy whose result could not be recorded: a retry takes it over instead of making
        // another one (and importing it a second time).
        std::optional<Result> unrecorded;
        bool operator==(const Failed&) const = default;
    };
    struct Skipped {
        std::string reason;
        // Kept for what the file alone shows (a map no copy can carry, a motion photo): another run
        // of the same file ends the same way, so no retry is offered.
        bool forGood = false;
        bool operator==(const Skipped&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };

    std::variant<Completed, Failed, Skipped, Cancelled> value;

    static JobOutcome completed(Result result) { return {Completed{std::move(result)}}; }
    static JobOutcome failed(std::string message, std::vector<std::string> warnings = {}) {
        return {Failed{std::move(message), std::move(warnings), std::nullopt}};
    }
    static JobOutcome skipped(std::string reason) { return {Skipped{std::move(reason)}}; }
    static JobOutcome keptForGood(std::string reason) { return {Skipped{std::move(reason), true}}; }
    static JobOutcome cancelled() { return {Cancelled{}}; }

    bool operator==(const JobOutcome&) const = default;
};

} // namespace shrinkwell
