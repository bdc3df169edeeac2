#include "model/settings/AppSettings.h"

#include "model/settings/Keywords.h"
#include "model/settings/Workspace.h"
#include "platform/defaults/UserDefaults.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace shrinkwell {

namespace {

constexpr const char* resolutionFlag = "migratedAutomaticResolution";
constexpr const char* keywordFlag = "copyKeywordsRenamedToPressbloom";
constexpr const char* hardwareFlag = "migratedHardwareDefault";
constexpr const char* defaultAlbumName = "To be deleted";

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& w : words) text += (text.empty() ? "" : ", ") + w;
    return text;
}

int clampedInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// The case named by the stored text, else the fallback.
template <typename E>
E storedCase(const UserDefaults& defaults, std::string_view key, E fallback) {
    auto text = defaults.string(key);
    if (!text) return fallback;
    return enumFromRaw<E>(*text).value_or(fallback);
}

// Writes in the store's form: enumerations by raw string, the AAC bitrate as its number, no year as -1.
void write(UserDefaults& d, std::string_view key, bool v) { d.setBool(key, v); }
void write(UserDefaults& d, std::string_view key, std::int64_t v) { d.setInteger(key, v); }
void write(UserDefaults& d, std::string_view key, int v) { d.setInteger(key, v); }
void write(UserDefaults& d, std::string_view key, double v) { d.setReal(key, v); }
void write(UserDefaults& d, std::string_view key, const std::string& v) { d.setString(key, v); }
void write(UserDefaults& d, std::string_view key, AACBitrate v) { d.setInteger(key, kbps(v)); }
void write(UserDefaults& d, std::string_view key, const std::optional<std::int64_t>& v) { d.setInteger(key, v.value_or(-1)); }
void write(UserDefaults& d, std::string_view key, const OriginalsLayout& v) { d.setJson(key, Json(v)); }
template <typename E>
    requires std::is_enum_v<E>
void write(UserDefaults& d, std::string_view key, E v) { d.setString(key, rawValue(v)); }

} // namespace

std::string AppSettings::defaultCopyKeywordsText() { return joined(PhotosScripting::defaultCopyKeywords); }

template <typename T>
void AppSettings::assign(std::string_view key, T& member, T value) {
    willChange.emit();
    member = std::move(value);
    write(defaults_, key, member);
}

#define SHRINKWELL_DEFINE_SETTER(Type, name, setter, key) \
    void AppSettings::setter(Type value) { assign<Type>(key, name##_, std::move(value)); }
SHRINKWELL_APP_SETTINGS(SHRINKWELL_DEFINE_SETTER)
#undef SHRINKWELL_DEFINE_SETTER

AppSettings::AppSettings(UserDefaults& defaults) : defaults_(defaults) {
    // What the store held before anything is registered decides the speed-mode migration.
    const bool hadSpeedMode = defaults.hasValue("speedMode");
    const bool hadEncoder = defaults.hasValue("encoder");
    const bool hadPreset = defaults.hasValue("preset");

    // A fixed 1080p from older versions becomes the automatic resolution, once.
    if (!defaults.boolean(resolutionFlag)) {
        if (defaults.string("outputResolution") == "p1080") defaults.remove("outputResolution");
        defaults.setBool(resolutionFlag, true);
    }

    const std::string defaultRoot = Workspace::defaultRoot().string();
    defaults.registerDefaults(Json{
        {"albumName", defaultAlbumName},
        {"outputRoot", defaultRoot},
        {"keepOriginals", true},
        {"keepCompressedCopies", true},
        {"copyLocalOriginals", false},
        {"deleteOriginalsWhenDone", false},
        {"addToAlbum", true},
        {"importIntoPhotos", true},
        {"copyAlbums", true},
        {"copyTitles", true},
        {"copyKeywords", defaultCopyKeywordsText()},
        {"minLongestSide", 2560},
        {"resolutionFilter", "all"},
        {"writeSearchMarker", true},
        {"includeDolbyVision", false},
        {"hideFinishedClips", false},
        {"photoQuality", "balanced"},
        {"photoResolution", "automatic"},
        {"includePNG", false},
        {"includeRAW", false},
        {"keepEditsEditable", true},
        {"photoShow", "compressible"},
        {"photoYear", -1},
        {"libraryKind", "video"},
        {"deepAudit", true},
        {"startQueueAutomatically", true},
        {"quietMode", false},
        {"quietFanLimit", 3000},
        {"audioMode", "copy"},
        {"sdrCRF", 24},
        {"hdrCRF", 22},
        {"maxDurationDifference", 0.25},
        {"outputResolution", "automatic"},
        {"frameRateLimit", "original"},
        {"customShortSide", 900},
        {"customFrameRate", 20.0},
        {"scaler", "lanczos"},
        {"aacBitrate", 192},
        {"videoToolboxQuality", "automatic"},
        {"collisionPolicy", "uniqueName"},
    });

    albumName_ = defaults.string("albumName").value_or(defaultAlbumName);
    outputRootPath_ = defaults.string("outputRoot").value_or(defaultRoot);
    keepOriginals_ = defaults.boolean("keepOriginals");
    keepCompressedCopies_ = defaults.boolean("keepCompressedCopies");
    copyLocalOriginals_ = defaults.boolean("copyLocalOriginals");
    originalsLayout_ = OriginalsLayout::standard();
    if (auto stored = defaults.json("originalsLayout")) {
        try {
            originalsLayout_ = stored->get<OriginalsLayout>();
        } catch (const std::exception&) {
            // Layout data that does not decode: the standard layout applies.
        }
    }
    deleteOriginalsWhenDone_ = defaults.boolean("deleteOriginalsWhenDone");
    addToAlbum_ = defaults.boolean("addToAlbum");
    importIntoPhotos_ = defaults.boolean("importIntoPhotos");
    copyAlbums_ = defaults.boolean("copyAlbums");
    copyTitles_ = defaults.boolean("copyTitles");

    // The program's former name in the keywords becomes its current one, once.
    copyKeywords_ = defaults.string("copyKeywords").value_or(defaultCopyKeywordsText());
    if (!defaults.boolean(keywordFlag)) {
        if (auto stored = defaults.string("copyKeywords")) {
            auto split = PhotosScripting::keywords(*stored);
            auto renamed = PhotosScripting::renamingLegacyKeyword(split);
            std::string text = renamed == split ? *stored : joined(renamed);
            if (text != *stored) defaults.setString("copyKeywords", text);
            copyKeywords_ = text;
        }
        defaults.setBool(keywordFlag, true);
    }

    minLongestSide_ = defaults.integer("minLongestSide");
    resolutionFilter_ = storedCase(defaults, "resolutionFilter", ResolutionFilter::aboveFullHD);
    writeSearchMarker_ = defaults.boolean("writeSearchMarker");
    includeDolbyVision_ = defaults.boolean("includeDolbyVision");
    hideFinishedClips_ = defaults.boolean("hideFinishedClips");
    photoQuality_ = storedCase(defaults, "photoQuality", PhotoQuality::balanced);
    photoResolution_ = defaults.string("photoResolution") == "original" ? PhotoResolution::original
                                                                         : PhotoResolution::automatic;
    includePNG_ = defaults.boolean("includePNG");
    includeRAW_ = defaults.boolean("includeRAW");
    keepEditsEditable_ = defaults.boolean("keepEditsEditable");
    photoShow_ = storedCase(defaults, "photoShow", PhotoShowFilter::compressible);
    if (auto year = defaults.integer("photoYear"); year >= 0) photoYear_ = year;
    libraryKind_ = defaults.string("libraryKind") == "photo" ? MediaKind::photo : MediaKind::video;
    deepAudit_ = defaults.boolean("deepAudit");
    startQueueAutomatically_ = defaults.boolean("startQueueAutomatically");
    quietMode_ = defaults.boolean("quietMode");
    quietFanLimit_ = defaults.integer("quietFanLimit");
    encoder_ = defaults.string("encoder") == "videotoolbox" ? Encoder::videotoolbox : Encoder::libx265;

    // Stores from before the hardware default move to the fast mode, unless the user had picked
    // the hardware encoder by hand.
    const bool hardwareMigrated = defaults.boolean(hardwareFlag);
    std::optional<SpeedMode> parsed;
    if (auto text = defaults.string("speedMode")) parsed = enumFromRaw<SpeedMode>(*text);
    if (!parsed) parsed = (hadSpeedMode || (!hadEncoder && !hadPreset)) ? SpeedMode::fast : SpeedMode::custom;
    if (hardwareMigrated) {
        speedMode_ = *parsed;
    } else {
        speedMode_ = *parsed == SpeedMode::custom && encoder_ == Encoder::videotoolbox ? SpeedMode::custom
                                                                                       : SpeedMode::fast;
        defaults.setString("speedMode", rawValue(speedMode_));
    }

    audioMode_ = defaults.string("audioMode") == "aac" ? AudioMode::aac : AudioMode::copy;
    sdrCRF_ = clampedInt(defaults.integer("sdrCRF"));
    hdrCRF_ = clampedInt(defaults.integer("hdrCRF"));
    preset_ = defaults.string("preset").value_or("medium");
    maxDurationDifference_ = defaults.real("maxDurationDifference");
    outputResolution_ = storedCase(defaults, "outputResolution", OutputResolution::automatic);
    frameRateLimit_ = storedCase(defaults, "frameRateLimit", FrameRateLimit::original);
    customShortSide_ = clampedInt(defaults.integer("customShortSide"));
    customFrameRate_ = defaults.real("customFrameRate");
    scaler_ = storedCase(defaults, "scaler", ScalingAlgorithm::lanczos);
    aacBitrate_ = shrinkwell::aacBitrate(clampedInt(defaults.integer("aacBitrate"))).value_or(AACBitrate::k192);

    // The loaded level is never automatic: automatic stands for the level of the stored SDR CRF.
    auto level = defaults.string("videoToolboxQuality").value_or("");
    if (level == "automatic") videoToolboxQuality_ = crfLevel(clampedInt(defaults.integer("sdrCRF")));
    else if (level == "low" || level == "high") videoToolboxQuality_ = *enumFromRaw<VideoToolboxQuality>(level);
    else videoToolboxQuality_ = VideoToolboxQuality::standard;

    collisionPolicy_ = storedCase(defaults, "collisionPolicy", CollisionPolicy::uniqueName);

    if (!hardwareMigrated) {
        setVideoToolboxQuality(videoToolboxQuality_);
        auto values = shrinkwell::values(presetForLevel(videoToolboxQuality_));
        setSdrCRF(values->sdrCRF);
        setHdrCRF(values->hdrCRF);
        defaults.setBool(hardwareFlag, true);
    }
}

// ----- Derived values

Encoder AppSettings::effectiveEncoder() const {
    switch (speedMode_) {
    case SpeedMode::maximum:
    case SpeedMode::balanced: return Encoder::libx265;
    case SpeedMode::fast: return Encoder::videotoolbox;
    case SpeedMode::custom: return encoder_;
    }
    return encoder_;
}

std::string AppSettings::effectivePreset() const {
    switch (speedMode_) {
    case SpeedMode::maximum: return "medium";
    case SpeedMode::balanced:
    case SpeedMode::fast: return "veryfast";
    case SpeedMode::custom: return preset_;
    }
    return preset_;
}

OutputFormat AppSettings::outputFormat() const {
    OutputFormat format;
    format.resolution = outputResolution_;
    format.frameRate = frameRateLimit_;
    format.scaler = scaler_;
    if (outputResolution_ == OutputResolution::custom) format.customShortSide = customShortSide_;
    if (frameRateLimit_ == FrameRateLimit::custom) format.customFrameRate = customFrameRate_;
    return format;
}

EncodingProfile AppSettings::encodingProfile() const {
    EncodingProfile profile;
    profile.encoder = effectiveEncoder();
    profile.x265Preset = effectivePreset();
    profile.sdrCRF = sdrCRF_;
    profile.hdrCRF = hdrCRF_;
    profile.output = outputFormat();
    profile.audioMode = audioMode_;
    profile.aacBitrate = aacBitrate_;
    profile.videoToolboxQuality = videoToolboxQuality_;
    profile.usesMeasuredQuality = true;
    profile.followsQualityLevel = std::nullopt;
    return profile.resolvingResolution();
}

std::optional<std::int64_t> AppSettings::photoMaxPixels() const {
    if (photoResolution_ == PhotoResolution::original) return std::nullopt;
    return PhotoDownscale::pixelLimit(photoQuality_);
}

std::filesystem::path AppSettings::outputRoot() const { return Workspace::resolveRoot(outputRootPath_); }
bool AppSettings::usesDefaultOutputRoot() const { return outputRoot() == Workspace::defaultRoot(); }
std::filesystem::path AppSettings::compressedDirectory() const { return outputRoot() / "Compressed"; }
std::filesystem::path AppSettings::originalsDirectory() const { return outputRoot() / "Originals"; }
std::filesystem::path AppSettings::temporaryDirectory() const { return outputRoot() / "Temp"; }
std::filesystem::path AppSettings::journalURL() const { return outputRoot() / "journal.jsonl"; }

} // namespace shrinkwell
