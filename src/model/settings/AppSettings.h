#pragma once
// Every user setting, once: (type, property, setter, key, default, where the default lives, what it
// accepts). The key
// is the property's name, except for the output root and the quality level, whose older keys stored
// files hold. A default `inStore` is registered with the user-defaults store, so every reader of the
// store sees it; a default `inSettings` applies only here, because a migration must tell a stored
// value from none. Values are stored in the store's form: enumerations by raw string, the AAC bitrate
// as its number, no year as -1, durations as seconds, the originals layout as JSON data. What a setting
// accepts applies to assignments and to stored values alike: numbers are clamped into their range (a
// value that cannot be, such as NaN, is rejected: an assignment is ignored, a stored value falls back),
// the album name is trimmed and blank stands for the default.
#include "model/settings/EncodingOptions.h"
#include "model/media/MediaKind.h"
#include "model/settings/JobOptions.h"
#include "model/settings/OriginalsLayout.h"
#include "model/settings/OutputFormat.h"
#include "model/photos/PhotoDownscale.h"
#include "model/photos/PhotoShowFilter.h"
#include "model/settings/SettingRule.h"
#include "model/settings/SettingsEnums.h"
#include "model/settings/Workspace.h"
#include "runtime/Dates.h"
#include "runtime/Signal.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shrinkwell {

class UserDefaults;

#define SHRINKWELL_APP_SETTINGS(X)                                                                                   \
    X(std::string, albumName, setAlbumName, "albumName", std::string("To be deleted"), inStore, NonBlankText{})       \
    X(std::string, outputRootPath, setOutputRootPath, "outputRoot", Workspace::defaultRoot().string(), inStore, AnyValue{}) \
    X(std::string, photoLibraryPath, setPhotoLibraryPath, "photoLibrary", std::string(), inStore, AnyValue{})         \
    X(bool, keepOriginals, setKeepOriginals, "keepOriginals", true, inStore, AnyValue{})                              \
    X(bool, keepCompressedCopies, setKeepCompressedCopies, "keepCompressedCopies", true, inStore, AnyValue{})         \
    X(bool, copyLocalOriginals, setCopyLocalOriginals, "copyLocalOriginals", false, inStore, AnyValue{})              \
    X(OriginalsLayout, originalsLayout, setOriginalsLayout, "originalsLayout", OriginalsLayout::standard(), inSettings, AnyValue{}) \
    X(bool, deleteOriginalsWhenDone, setDeleteOriginalsWhenDone, "deleteOriginalsWhenDone", false, inStore, AnyValue{}) \
    X(bool, addToAlbum, setAddToAlbum, "addToAlbum", true, inStore, AnyValue{})                                       \
    X(bool, importIntoPhotos, setImportIntoPhotos, "importIntoPhotos", true, inStore, AnyValue{})                     \
    X(bool, copyAlbums, setCopyAlbums, "copyAlbums", true, inStore, AnyValue{})                                       \
    X(bool, copyTitles, setCopyTitles, "copyTitles", true, inStore, AnyValue{})                                       \
    X(std::string, copyKeywords, setCopyKeywords, "copyKeywords", defaultCopyKeywordsText(), inStore, AnyValue{})     \
    X(std::int64_t, minLongestSide, setMinLongestSide, "minLongestSide", 2560, inStore, NumberRange::atLeast(1))      \
    X(ResolutionFilter, resolutionFilter, setResolutionFilter, "resolutionFilter", ResolutionFilter::all, inStore, AnyValue{}) \
    X(bool, writeSearchMarker, setWriteSearchMarker, "writeSearchMarker", true, inStore, AnyValue{})                  \
    X(bool, includeDolbyVision, setIncludeDolbyVision, "includeDolbyVision", false, inStore, AnyValue{})              \
    X(bool, hideFinishedClips, setHideFinishedClips, "hideFinishedClips", false, inStore, AnyValue{})                 \
    X(PhotoQuality, photoQuality, setPhotoQuality, "photoQuality", PhotoQuality::balanced, inStore, AnyValue{})       \
    X(PhotoResolution, photoResolution, setPhotoResolution, "photoResolution", PhotoResolution::automatic, inStore, AnyValue{}) \
    X(bool, includePNG, setIncludePNG, "includePNG", false, inStore, AnyValue{})                                      \
    X(bool, includeRAW, setIncludeRAW, "includeRAW", false, inStore, AnyValue{})                                      \
    X(bool, keepEditsEditable, setKeepEditsEditable, "keepEditsEditable", true, inStore, AnyValue{})                  \
    X(PhotoShowFilter, photoShow, setPhotoShow, "photoShow", PhotoShowFilter::compressible, inStore, AnyValue{})      \
    X(std::optional<std::int64_t>, photoYear, setPhotoYear, "photoYear", std::nullopt, inStore, AnyValue{})           \
    X(MediaKind, libraryKind, setLibraryKind, "libraryKind", MediaKind::video, inStore, AnyValue{})                   \
    X(bool, deepAudit, setDeepAudit, "deepAudit", true, inStore, AnyValue{})                                          \
    X(SpeedMode, speedMode, setSpeedMode, "speedMode", SpeedMode::fast, inSettings, AnyValue{})                       \
    X(bool, startQueueAutomatically, setStartQueueAutomatically, "startQueueAutomatically", true, inStore, AnyValue{}) \
    X(bool, quietMode, setQuietMode, "quietMode", false, inStore, AnyValue{})                                         \
    X(std::int64_t, quietFanLimit, setQuietFanLimit, "quietFanLimit", 3000, inStore, NumberRange::above(0))           \
    X(Encoder, encoder, setEncoder, "encoder", Encoder::libx265, inSettings, AnyValue{})                              \
    X(AudioMode, audioMode, setAudioMode, "audioMode", AudioMode::copy, inStore, AnyValue{})                          \
    X(int, sdrCRF, setSdrCRF, "sdrCRF", 24, inStore, NumberRange::between(0, 51))                                     \
    X(int, hdrCRF, setHdrCRF, "hdrCRF", 22, inStore, NumberRange::between(0, 51))                                     \
    X(std::string, preset, setPreset, "preset", std::string("medium"), inSettings, AnyValue{})                        \
    X(Seconds, maxDurationDifference, setMaxDurationDifference, "maxDurationDifference", Seconds(0.25), inStore, NumberRange::between(0, 2)) \
    X(OutputResolution, outputResolution, setOutputResolution, "outputResolution", OutputResolution::automatic, inStore, AnyValue{}) \
    X(FrameRateLimit, frameRateLimit, setFrameRateLimit, "frameRateLimit", FrameRateLimit::original, inStore, AnyValue{}) \
    X(int, customShortSide, setCustomShortSide, "customShortSide", 900, inStore, NumberRange::evenAtLeast(2))         \
    X(double, customFrameRate, setCustomFrameRate, "customFrameRate", 20.0, inStore, NumberRange::above(0))           \
    X(ScalingAlgorithm, scaler, setScaler, "scaler", ScalingAlgorithm::lanczos, inStore, AnyValue{})                  \
    X(AACBitrate, aacBitrate, setAacBitrate, "aacBitrate", AACBitrate::k192, inStore, AnyValue{})                     \
    X(QualityLevel, qualityLevel, setQualityLevel, "videoToolboxQuality", QualityLevel::automatic, inStore, AnyValue{}) \
    X(CollisionPolicy, collisionPolicy, setCollisionPolicy, "collisionPolicy", CollisionPolicy::uniqueName, inStore, AnyValue{})

// The user's settings over the user-defaults store. Created once at launch, used on the main
// thread. Every accepted assignment stores the value, writes its key at once and then announces the
// change (equal values too).
class AppSettings {
public:
    // Registers the defaults, reads every setting back (unknown values fall back) and runs the
    // one-time migrations. Keeps the store for its whole life.
    explicit AppSettings(UserDefaults& defaults);
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    // Emitted after a setting took a new value and its key was written, with the setting's name
    // (the property, e.g. "sdrCRF"), so an observer reads the new value.
    Signal<std::string_view> changed;

    // The range of a number setting, by its name; none for the other settings.
    static std::optional<NumberRange> range(std::string_view name);
    // The user-defaults store the settings live in; views keep their own keys there too.
    UserDefaults& store() const { return defaults_; }

#define SHRINKWELL_DECLARE_SETTING(Type, name, setter, key, fallback, where, rule)                                   \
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
    // The folders above and the journal, as a job writes into them.
    JobFolders jobFolders() const;
    // The photo library in use: the stored folder when it is absolute, else the default library
    // in the user's data folder.
    std::filesystem::path photoLibraryFolder() const;

    // "Pressbloom, Compressed": the keywords given to copies unless the user sets others.
    static std::string defaultCopyKeywordsText();

private:
    template <typename T, typename Rule>
    void assign(std::string_view name, std::string_view key, T& member, T value, const Rule& rule, const T& fallback);
    void registerDefaults();
    void readStoredValues();
    void applyReadingRules();
    void migrateLegacyKeywords();
    void migrateToTheHardwareDefault(bool storeHadSpeedMode, bool storeHadEncoder, bool storeHadPreset);

    UserDefaults& defaults_;
#define SHRINKWELL_SETTING_MEMBER(Type, name, setter, key, fallback, where, rule) Type name##_{};
    SHRINKWELL_APP_SETTINGS(SHRINKWELL_SETTING_MEMBER)
#undef SHRINKWELL_SETTING_MEMBER
};

} // namespace shrinkwell
