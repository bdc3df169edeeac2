#pragma once
#include "model/settings/EncodingOptions.h"
#include "model/media/MediaKind.h"
#include "model/settings/OriginalsLayout.h"
#include "model/settings/OutputFormat.h"
#include "model/photos/PhotoDownscale.h"
#include "model/photos/PhotoShowFilter.h"
#include "model/settings/SettingsEnums.h"
#include "runtime/Signal.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace shrinkwell {

class UserDefaults;

// Every user setting: (type, property, setter, key). The key is the property's name, except for
// the output root.
#define SHRINKWELL_APP_SETTINGS(X)                                                                  \
    X(std::string, albumName, setAlbumName, "albumName")                                            \
    X(std::string, outputRootPath, setOutputRootPath, "outputRoot")                                 \
    X(bool, keepOriginals, setKeepOriginals, "keepOriginals")                                       \
    X(bool, keepCompressedCopies, setKeepCompressedCopies, "keepCompressedCopies")                  \
    X(bool, copyLocalOriginals, setCopyLocalOriginals, "copyLocalOriginals")                        \
    X(OriginalsLayout, originalsLayout, setOriginalsLayout, "originalsLayout")                      \
    X(bool, deleteOriginalsWhenDone, setDeleteOriginalsWhenDone, "deleteOriginalsWhenDone")         \
    X(bool, addToAlbum, setAddToAlbum, "addToAlbum")                                                \
    X(bool, importIntoPhotos, setImportIntoPhotos, "importIntoPhotos")                              \
    X(bool, copyAlbums, setCopyAlbums, "copyAlbums")                                                \
    X(bool, copyTitles, setCopyTitles, "copyTitles")                                                \
    X(std::string, copyKeywords, setCopyKeywords, "copyKeywords")                                   \
    X(std::int64_t, minLongestSide, setMinLongestSide, "minLongestSide")                            \
    X(ResolutionFilter, resolutionFilter, setResolutionFilter, "resolutionFilter")                  \
    X(bool, writeSearchMarker, setWriteSearchMarker, "writeSearchMarker")                           \
    X(bool, includeDolbyVision, setIncludeDolbyVision, "includeDolbyVision")                        \
    X(bool, hideFinishedClips, setHideFinishedClips, "hideFinishedClips")                           \
    X(PhotoQuality, photoQuality, setPhotoQuality, "photoQuality")                                  \
    X(PhotoResolution, photoResolution, setPhotoResolution, "photoResolution")                      \
    X(bool, includePNG, setIncludePNG, "includePNG")                                                \
    X(bool, includeRAW, setIncludeRAW, "includeRAW")                                                \
    X(bool, keepEditsEditable, setKeepEditsEditable, "keepEditsEditable")                           \
    X(PhotoShowFilter, photoShow, setPhotoShow, "photoShow")                                        \
    X(std::optional<std::int64_t>, photoYear, setPhotoYear, "photoYear")                            \
    X(MediaKind, libraryKind, setLibraryKind, "libraryKind")                                        \
    X(bool, deepAudit, setDeepAudit, "deepAudit")                                                   \
    X(SpeedMode, speedMode, setSpeedMode, "speedMode")                                              \
    X(bool, startQueueAutomatically, setStartQueueAutomatically, "startQueueAutomatically")         \
    X(bool, quietMode, setQuietMode, "quietMode")                                                   \
    X(std::int64_t, quietFanLimit, setQuietFanLimit, "quietFanLimit")                               \
    X(Encoder, encoder, setEncoder, "encoder")                                                      \
    X(AudioMode, audioMode, setAudioMode, "audioMode")                                              \
    X(int, sdrCRF, setSdrCRF, "sdrCRF")                                                             \
    X(int, hdrCRF, setHdrCRF, "hdrCRF")                                                             \
    X(std::string, preset, setPreset, "preset")                                                     \
    X(double, maxDurationDifference, setMaxDurationDifference, "maxDurationDifference")             \
    X(OutputResolution, outputResolution, setOutputResolution, "outputResolution")                  \
    X(FrameRateLimit, frameRateLimit, setFrameRateLimit, "frameRateLimit")                          \
    X(int, customShortSide, setCustomShortSide, "customShortSide")                                  \
    X(double, customFrameRate, setCustomFrameRate, "customFrameRate")                               \
    X(ScalingAlgorithm, scaler, setScaler, "scaler")                                                \
    X(AACBitrate, aacBitrate, setAacBitrate, "aacBitrate")                                          \
    X(VideoToolboxQuality, videoToolboxQuality, setVideoToolboxQuality, "videoToolboxQuality")      \
    X(CollisionPolicy, collisionPolicy, setCollisionPolicy, "collisionPolicy")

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

#define SHRINKWELL_DECLARE_SETTING(Type, name, setter, key)                                         \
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
    std::filesystem::path journalURL() const;

    // "Pressbloom, Compressed": the keywords given to copies unless the user sets others.
    static std::string defaultCopyKeywordsText();

private:
    template <typename T>
    void assign(std::string_view key, T& member, T value);

    UserDefaults& defaults_;
#define SHRINKWELL_SETTING_MEMBER(Type, name, setter, key) Type name##_{};
    SHRINKWELL_APP_SETTINGS(SHRINKWELL_SETTING_MEMBER)
#undef SHRINKWELL_SETTING_MEMBER
};

} // namespace shrinkwell
