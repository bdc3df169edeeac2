#pragma once
#include "model/settings/EncodingOptions.h"
#include "model/media/MediaKind.h"
#include "model/settings/OriginalsLayout.h"
#include "model/settings/OutputFormat.h"
#include "model/photos/PhotoDownscale.h"
#include "model/photos/PhotoShowFilter.h"
#include "model/settings/SettingsEnums.h"
#include "model/settings/Workspace.h"
#include "runtime/Dates.h"
#include "runtime/Signal.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace shrinkwell {

class UserDefaults;

// Every user setting, once: (type, property, setter, key, default, where the default lives). The key
// is the property's name, except for the output root and the quality level, whose older keys stored
// files hold. A default `inStore` is registered with the user-defaults store, so every reader of the
// store sees it; a default `inSettings` applies only here, because a migration must tell a stored
// value from none. Values are stored in the store's form: enumerations by raw string, the AAC bitrate
// as its number, no year as -1, durations as seconds, the originals layout as JSON data.
#define SHRINKWELL_APP_SETTINGS(X)                                                                                   \
    X(std::string, albumName, setAlbumName, "albumName", std::string("To be deleted"), inStore)                      \
    X(std::string, outputRootPath, setOutputRootPath, "outputRoot", Workspace::defaultRoot().string(), inStore)      \
    X(std::string, photoLibraryPath, setPhotoLibraryPath, "photoLibrary", std::string(), inStore)                   \
    X(bool, keepOriginals, setKeepOriginals, "keepOriginals", true, inStore)                                         \
    X(bool, keepCompressedCopies, setKeepCompressedCopies, "keepCompressedCopies", true, inStore)                    \
    X(bool, copyLocalOriginals, setCopyLocalOriginals, "copyLocalOriginals", false, inStore)                         \
    X(OriginalsLayout, originalsLayout, setOriginalsLayout, "originalsLayout", OriginalsLayout::standard(), inSettings) \
    X(bool, deleteOriginalsWhenDone, setDeleteOriginalsWhenDone, "deleteOriginalsWhenDone", false, inStore)          \
    X(bool, addToAlbum, setAddToAlbum, "addToAlbum", true, inStore)                                                  \
    X(bool, importIntoPhotos, setImportIntoPhotos, "importIntoPhotos", true, inStore)                                \
    X(bool, copyAlbums, setCopyAlbums, "copyAlbums", true, inStore)                                                  \
    X(bool, copyTitles, setCopyTitles, "copyTitles", true, inStore)                                                  \
    X(std::string, copyKeywords, setCopyKeywords, "copyKeywords", defaultCopyKeywordsText(), inStore)                \
    X(std::int64_t, minLongestSide, setMinLongestSide, "minLongestSide", 2560, inStore)                              \
    X(ResolutionFilter, resolutionFilter, setResolutionFilter, "resolutionFilter", ResolutionFilter::all, inStore)   \
    X(bool, writeSearchMarker, setWriteSearchMarker, "writeSearchMarker", true, inStore)                             \
    X(bool, includeDolbyVision, setIncludeDolbyVision, "includeDolbyVision", false, inStore)                         \
    X(bool, hideFinishedClips, setHideFinishedClips, "hideFinishedClips", false, inStore)                            \
    X(PhotoQuality, photoQuality, setPhotoQuality, "photoQuality", PhotoQuality::balanced, inStore)                  \
    X(PhotoResolution, photoResolution, setPhotoResolution, "photoResolution", PhotoResolution::automatic, inStore)  \
    X(bool, includePNG, setIncludePNG, "includePNG", false, inStore)                                                 \
    X(bool, includeRAW, setIncludeRAW, "includeRAW", false, inStore)                                                 \
    X(bool, keepEditsEditable, setKeepEditsEditable, "keepEditsEditable", true, inStore)                             \
    X(PhotoShowFilter, photoShow, setPhotoShow, "photoShow", PhotoShowFilter::compressible, inStore)                 \
    X(std::optional<std::int64_t>, photoYear, setPhotoYear, "photoYear", std::nullopt, inStore)                      \
    X(MediaKind, libraryKind, setLibraryKind, "libraryKind", MediaKind::video, inStore)                              \
    X(bool, deepAudit, setDeepAudit, "deepAudit", true, inStore)                                                     \
    X(SpeedMode, speedMode, setSpeedMode, "speedMode", SpeedMode::fast, inSettings)                                  \
    X(bool, startQueueAutomatically, setStartQueueAutomatically, "startQueueAutomatically", true, inStore)           \
    X(bool, quietMode, setQuietMode, "quietMode", false, inStore)                                                    \
    X(std::int64_t, quietFanLimit, setQuietFanLimit, "quietFanLimit", 3000, inStore)                                 \
    X(Encoder, encoder, setEncoder, "encoder", Encoder::libx265, inSettings)                                         \
    X(AudioMode, audioMode, setAudioMode, "audioMode", AudioMode::copy, inStore)                                     \
    X(int, sdrCRF, setSdrCRF, "sdrCRF", 24, inStore)                                                                 \
    X(int, hdrCRF, setHdrCRF, "hdrCRF", 22, inStore)                                                                 \
    X(std::string, preset, setPreset, "preset", std::string("medium"), inSettings)                                   \
    X(Seconds, maxDurationDifference, setMaxDurationDifference, "maxDurationDifference", Seconds(0.25), inStore)     \
    X(OutputResolution, outputResolution, setOutputResolution, "outputResolution", OutputResolution::automatic, inStore) \
    X(FrameRateLimit, frameRateLimit, setFrameRateLimit, "frameRateLimit", FrameRateLimit::original, inStore)        \
    X(int, customShortSide, setCustomShortSide, "customShortSide", 900, inStore)                                     \
    X(double, customFrameRate, setCustomFrameRate, "customFrameRate", 20.0, inStore)                                 \
    X(ScalingAlgorithm, scaler, setScaler, "scaler", ScalingAlgorithm::lanczos, inStore)                             \
    X(AACBitrate, aacBitrate, setAacBitrate, "aacBitrate", AACBitrate::k192, inStore)                                \
    X(QualityLevel, qualityLevel, setQualityLevel, "videoToolboxQuality", QualityLevel::automatic, inStore)              \
    X(CollisionPolicy, collisionPolicy, setCollisionPolicy, "collisionPolicy", CollisionPolicy::uniqueName, inStore)

// The user's settings over the user-defaults store. Created once at launch, used on the main
// thread. Every assignment announces the change, stores the value and writes its key at once
// (equal values too); nothing is clamped or normalised.
class AppSettings {
public:
    // Registers the defaults, reads every setting back (unknown values fall back) and runs the
    // one-time migrations. Keeps the store for its whole life.
    explicit AppSettings(UserDefaults& defaults);
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    // Emitted before any setting changes.
    Signal<> willChange;

#define SHRINKWELL_DECLARE_SETTING(Type, name, setter, key, fallback, where)                                         \
    const Type& name() const { return name##_; }                                                    \
    void setter(Type value);
    SHRINKWELL_APP_SETTINGS(SHRINKWELL_DECLARE_SETTING)
#undef SHRINKWELL_DECLARE_SETTING

    // --- Derived from the current settings, afresh on every read
    Encoder effectiveEncoder() const;
    std::string effectivePreset() const;
    EncodingProfile encodingProfile() const;
    OutputFormat outputFormat() const;
    std::optional<std::int64_t> photoMaxPixels() const;
    // The output root in use: the stored path, or the default root when it is empty or relative.
    std::filesystem::path outputRoot() const;
    bool usesDefaultOutputRoot() const;
    std::filesystem::path compressedDirectory() const;
    std::filesystem::path originalsDirectory() const;
    std::filesystem::path temporaryDirectory() const;
    std::filesystem::path journalPath() const;
    // The photo library in use: the stored folder when it is absolute, else the default library
    // in the user's data folder.
    std::filesystem::path photoLibraryFolder() const;

    // "Pressbloom, Compressed": the keywords given to copies unless the user sets others.
    static std::string defaultCopyKeywordsText();

private:
    template <typename T>
    void assign(std::string_view key, T& member, T value);
    void registerDefaults();
    void readStoredValues();
    void applyReadingRules();
    void migrateLegacyKeywords();
    void migrateToTheHardwareDefault(bool storeHadSpeedMode, bool storeHadEncoder, bool storeHadPreset);

    UserDefaults& defaults_;
#define SHRINKWELL_SETTING_MEMBER(Type, name, setter, key, fallback, where) Type name##_{};
    SHRINKWELL_APP_SETTINGS(SHRINKWELL_SETTING_MEMBER)
#undef SHRINKWELL_SETTING_MEMBER
};

} // namespace shrinkwell
