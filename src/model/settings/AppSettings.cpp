/*
 * Loads the user's settings from the defaults store, upgrades older stores, and writes each
 * accepted change back. One macro list of settings is expanded several times, to generate the
 * setters, the range lookup, the registration of defaults and the reading, so these stay in step.
 * A value passes through readAs and its rule on the way in, and through its rule and storedForm on
 * the way out. Construction follows a strict order, because the later steps rely on members and
 * store contents left by the earlier ones. The derived values at the end are computed afresh on
 * each call from the current members.
 */
#include "model/settings/AppSettings.h"

#include "model/settings/Keywords.h"
#include "model/settings/Workspace.h"
#include "platform/defaults/UserDefaults.h"
#include "runtime/HomeFolder.h"
#include "runtime/Json.h"
#include "runtime/ReadOrAbsent.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

namespace shrinkwell {

namespace {

// Each flag marks a migration as done. The names are keys in users' stores, so renaming one would
// make its migration run again.
constexpr const char* resolutionFlag = "migratedAutomaticResolution";
constexpr const char* keywordFlag = "copyKeywordsRenamedToPressbloom";
constexpr const char* hardwareFlag = "migratedHardwareDefault";

// Where a setting's default lives (see SHRINKWELL_APP_SETTINGS).
enum class DefaultIn { store, settings };
constexpr DefaultIn inStore = DefaultIn::store;
constexpr DefaultIn inSettings = DefaultIn::settings;

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& w : words) text += (text.empty() ? "" : ", ") + w;
    return text;
}

// Limits before narrowing, so a huge stored number does not wrap: 3,000,000,000 becomes
// 2,147,483,647 where int has 32 bits.
int clampedInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// ----- The store's form of each type of setting

template <typename T>
using Is = std::type_identity<T>;

// Each overload must match the readAs of the same type below, or a saved setting would come back
// as something else.
Json storedForm(bool v) { return v; }
Json storedForm(std::int64_t v) { return v; }
Json storedForm(int v) { return v; }
Json storedForm(double v) { return v; }
Json storedForm(Seconds v) { return v.count(); }
Json storedForm(const std::string& v) { return v; }
Json storedForm(AACBitrate v) { return kbps(v); }
// The store gets -1 for "no year", which readAs turns back into none because it is negative.
Json storedForm(const std::optional<std::int64_t>& v) { return v.value_or(-1); }
Json storedForm(const OriginalsLayout& v) { return Json(v); }
template <typename E>
    requires std::is_enum_v<E>
Json storedForm(E v) { return rawValue(v); }

// Reading back: the store's typed reads (a value they cannot read is false / 0), the fallback for
// text that names nothing.
bool readAs(Is<bool>, const UserDefaults& d, std::string_view key, bool) { return d.boolean(key); }
// The unused first parameter selects the overload by type, since overloads cannot differ in return
// type alone.
std::int64_t readAs(Is<std::int64_t>, const UserDefaults& d, std::string_view key, std::int64_t) { return d.integer(key); }
int readAs(Is<int>, const UserDefaults& d, std::string_view key, int) { return clampedInt(d.integer(key)); }
double readAs(Is<double>, const UserDefaults& d, std::string_view key, double) { return d.real(key); }
Seconds readAs(Is<Seconds>, const UserDefaults& d, std::string_view key, Seconds) { return Seconds(d.real(key)); }
std::string readAs(Is<std::string>, const UserDefaults& d, std::string_view key, const std::string& fallback) {
    return d.string(key).value_or(fallback);
}
// A stored number that matches no known bitrate gives the fallback, not the nearest bitrate.
AACBitrate readAs(Is<AACBitrate>, const UserDefaults& d, std::string_view key, AACBitrate fallback) {
    return aacBitrate(clampedInt(d.integer(key))).value_or(fallback);
}
// A negative year is none.
std::optional<std::int64_t> readAs(Is<std::optional<std::int64_t>>, const UserDefaults& d, std::string_view key,
                                   const std::optional<std::int64_t>&) {
    if (auto year = d.integer(key); year >= 0) return year;
    return std::nullopt;
}
// Layout data that does not decode: the fallback applies.
OriginalsLayout readAs(Is<OriginalsLayout>, const UserDefaults& d, std::string_view key, const OriginalsLayout& fallback) {
    // Missing data and data that fails to decode end in the same fallback, so a damaged layout
    // does not stop the settings from loading.
    auto stored = d.json(key);
    if (!stored) return fallback;
    return readOrAbsent([&] { return stored->get<OriginalsLayout>(); }).value_or(fallback);
}
template <typename E>
    requires std::is_enum_v<E>
E readAs(Is<E>, const UserDefaults& d, std::string_view key, E fallback) {
    auto text = d.string(key);
    if (!text) return fallback;
    return enumFromRaw<E>(*text).value_or(fallback);
}

// What a setting's rule makes of a value; none when the rule rejects it.
template <typename T>
std::optional<T> admitted(const AnyValue&, T value, const T&) { return value; }
// The rule's type picks the overload at compile time, so a new kind of rule needs its own overload
// here.
template <typename T>
std::optional<T> admitted(const NumberRange& range, T value, const T&) { return range.admit(value); }
inline std::optional<std::string> admitted(const NonBlankText&, const std::string& value, const std::string& fallback) {
    return NonBlankText::admit(value, fallback);
}

// For a NumberRange this plain function is preferred over the template below, which answers none
// for every other rule.
std::optional<NumberRange> rangeIn(const NumberRange& range) { return range; }
template <typename Rule>
std::optional<NumberRange> rangeIn(const Rule&) { return std::nullopt; }

// A value for the key, or the fallback when no domain of the store holds one.
template <typename T>
T readSetting(const UserDefaults& d, std::string_view key, const T& fallback) {
    // The plain number and boolean reads cannot report a missing key and ignore their fallback, so
    // absence has to be settled here.
    if (!d.hasValue(key)) return fallback;
    return readAs(Is<T>{}, d, key, fallback);
}

// A fixed 1080p from older versions becomes the automatic resolution, once.
void migrateFixed1080p(UserDefaults& defaults) {
    // The flag is set even when there was nothing to change, so a user who picks 1080p later keeps
    // it. Removing the key, rather than writing a new value, lets the default apply.
    if (defaults.boolean(resolutionFlag)) return;
    if (defaults.string("outputResolution") == "p1080") defaults.remove("outputResolution");
    defaults.setBool(resolutionFlag, true);
}

} // namespace

std::string AppSettings::defaultCopyKeywordsText() { return joined(PhotosScripting::defaultCopyKeywords); }

// The shared body of all generated setters. A rejected value changes nothing and sends no signal.
// Otherwise the member and the store are both updated before the signal, so listeners find the new
// value in either place. What is stored is the member after the rule has been applied, not the raw
// argument. Setting an equal value still writes and signals.
template <typename T, typename Rule>
void AppSettings::assign(std::string_view name, std::string_view key, T& member, T value, const Rule& rule,
                         const T& fallback) {
    auto accepted = admitted(rule, std::move(value), fallback);
    if (!accepted) return;
    member = std::move(*accepted);
    defaults_.setJson(key, storedForm(member));
    changed.emit(name);
}

// Expects a member called like the setting with a trailing underscore; the setting's plain name is
// what listeners receive.
#define SHRINKWELL_DEFINE_SETTER(Type, name, setter, key, fallback, where, rule) \
    void AppSettings::setter(Type value) { assign<Type>(#name, key, name##_, std::move(value), rule, Type(fallback)); }
SHRINKWELL_APP_SETTINGS(SHRINKWELL_DEFINE_SETTER)
#undef SHRINKWELL_DEFINE_SETTER

std::optional<NumberRange> AppSettings::range(std::string_view name) {
// Expands to one comparison per setting; a name that matches none falls through to the final none.
#define SHRINKWELL_SETTING_RANGE(Type, setting, setter, key, fallback, where, rule) \
    if (name == #setting) return rangeIn(rule);
    SHRINKWELL_APP_SETTINGS(SHRINKWELL_SETTING_RANGE)
#undef SHRINKWELL_SETTING_RANGE
    return std::nullopt;
}

AppSettings::AppSettings(UserDefaults& defaults) : defaults_(defaults) {
    // What the store held before anything is registered decides the speed-mode migration.
    const bool hadSpeedMode = defaults.hasValue("speedMode");
    const bool hadEncoder = defaults.hasValue("encoder");
    const bool hadPreset = defaults.hasValue("preset");

    // Runs before registration, so it tests what the user's store held and not a default
    // registered by this class.
    migrateFixed1080p(defaults);
    registerDefaults();
    readStoredValues();
    // Needs the loaded members, since an automatic quality level is worked out from the SDR CRF.
    applyReadingRules();
    migrateLegacyKeywords();
    // Comes last because it reads the encoder and the quality level as the steps above left them,
    // and then overwrites several settings.
    migrateToTheHardwareDefault(hadSpeedMode, hadEncoder, hadPreset);
}

// Settings whose default lives in the settings class are not registered here; for those,
// readSetting supplies the fallback when the key is absent.
void AppSettings::registerDefaults() {
    Json registered = Json::object();
#define SHRINKWELL_REGISTER_DEFAULT(Type, name, setter, key, fallback, where, rule) \
    if (where == DefaultIn::store) registered[key] = storedForm(Type(fallback));
    SHRINKWELL_APP_SETTINGS(SHRINKWELL_REGISTER_DEFAULT)
#undef SHRINKWELL_REGISTER_DEFAULT
    defaults_.registerDefaults(registered);
}

// Assigns the members directly, so loading writes nothing to the store and sends no signal. A
// stored value that its rule rejects is replaced by the fallback in memory while the store keeps
// it.
void AppSettings::readStoredValues() {
#define SHRINKWELL_READ_SETTING(Type, name, setter, key, fallback, where, rule) \
    name##_ = admitted(rule, readSetting<Type>(defaults_, key, Type(fallback)), Type(fallback)).value_or(Type(fallback));
    SHRINKWELL_APP_SETTINGS(SHRINKWELL_READ_SETTING)
#undef SHRINKWELL_READ_SETTING
}

// The settings whose stored text is read differently from the generic rule.
void AppSettings::applyReadingRules() {
    // Text that names no filter is the strictest filter, not the registered default.
    if (!enumFromRaw<ResolutionFilter>(defaults_.string("resolutionFilter").value_or("")))
        resolutionFilter_ = ResolutionFilter::aboveFullHD;
    // Only "photo" selects the photo library; anything else is the video library.
    if (libraryKind_ != MediaKind::photo) libraryKind_ = MediaKind::video;
    // The loaded level is never automatic: automatic stands for the level of the stored SDR CRF,
    // and text that names no level is the standard one.
    auto level = defaults_.string("videoToolboxQuality").value_or("");
    if (level == "automatic") qualityLevel_ = crfLevel(sdrCRF_);
    else if (level == "low" || level == "high") qualityLevel_ = *enumFromRaw<QualityLevel>(level);
    else qualityLevel_ = QualityLevel::standard;
}

// The program's former name in the keywords becomes its current one, once.
void AppSettings::migrateLegacyKeywords() {
    if (defaults_.boolean(keywordFlag)) return;
    if (auto stored = defaults_.string("copyKeywords")) {
        auto split = PhotosScripting::keywords(*stored);
        auto renamed = PhotosScripting::renamingLegacyKeyword(split);
        // If renaming changes nothing, the user's text is kept character for character: "a,b" is
        // not rewritten as "a, b". Only a real rename produces the joined form and a write.
        std::string text = renamed == split ? *stored : joined(renamed);
        if (text != *stored) defaults_.setString("copyKeywords", text);
        copyKeywords_ = text;
    }
    defaults_.setBool(keywordFlag, true);
}

// Stores from before the hardware default move to the fast mode, unless the user had picked the
// hardware encoder by hand; the quality level then sets the CRF pair, once.
void AppSettings::migrateToTheHardwareDefault(bool storeHadSpeedMode, bool storeHadEncoder, bool storeHadPreset) {
    // A readable mode name wins. Failing that, the mode is fast if the store had some speedMode
    // entry or held neither an encoder nor a preset. A store with just a preset, for example,
    // counts as custom, because the user had chosen something by hand.
    std::optional<SpeedMode> parsed;
    if (auto text = defaults_.string("speedMode")) parsed = enumFromRaw<SpeedMode>(*text);
    if (!parsed) parsed = (storeHadSpeedMode || (!storeHadEncoder && !storeHadPreset)) ? SpeedMode::fast : SpeedMode::custom;
    // After the first run the mode is merely loaded, and the store is left alone.
    if (defaults_.boolean(hardwareFlag)) {
        speedMode_ = *parsed;
        return;
    }
    // Custom survives only together with the hardware encoder; a stored balanced mode, or custom
    // with libx265, becomes fast.
    speedMode_ = *parsed == SpeedMode::custom && encoder_ == Encoder::hardware ? SpeedMode::custom : SpeedMode::fast;
    defaults_.setString("speedMode", rawValue(speedMode_));
    // Using the setters saves the level and both CRFs and applies their rules, which plain
    // assignment to the members would not do.
    setQualityLevel(qualityLevel_);
    // The local variable hides the function of the same name, so the call needs its namespace.
    auto values = shrinkwell::values(presetForLevel(qualityLevel_));
    setSdrCRF(values->sdrCRF);
    setHdrCRF(values->hdrCRF);
    // Written last, so a start cut short before this point goes through the migration again.
    defaults_.setBool(hardwareFlag, true);
}

// ----- Derived values

Encoder AppSettings::effectiveEncoder() const {
    switch (speedMode_) {
    case SpeedMode::maximum:
    case SpeedMode::balanced: return Encoder::libx265;
    case SpeedMode::fast: return Encoder::hardware;
    case SpeedMode::custom: return encoder_;
    }
    return encoder_;
}

// Must be read together with effectiveEncoder: fast still names a preset although it selects the
// hardware encoder.
std::string AppSettings::effectivePreset() const {
    switch (speedMode_) {
    case SpeedMode::maximum: return "medium";
    case SpeedMode::balanced:
    case SpeedMode::fast: return "veryfast";
    case SpeedMode::custom: return preset_;
    }
    return preset_;
}

// The custom numbers are passed on only while their custom option is selected; otherwise a
// leftover entry from earlier use stays out of the format.
OutputFormat AppSettings::outputFormat() const {
    OutputFormat format;
    format.resolution = outputResolution_;
    format.frameRate = frameRateLimit_;
    format.scaler = scaler_;
    if (outputResolution_ == OutputResolution::custom) format.customShortSide = customShortSide_;
    if (frameRateLimit_ == FrameRateLimit::custom) format.customFrameRate = customFrameRate_;
    return format;
}

// Gathers the effective encoder and preset, not the raw members, so the speed mode is already
// applied. The caller gets a copy, and later changes to the settings do not reach it.
EncodingProfile AppSettings::encodingProfile() const {
    EncodingProfile profile;
    profile.encoder = effectiveEncoder();
    profile.x265Preset = effectivePreset();
    profile.sdrCRF = sdrCRF_;
    profile.hdrCRF = hdrCRF_;
    profile.output = outputFormat();
    profile.audioMode = audioMode_;
    profile.aacBitrate = aacBitrate_;
    profile.qualityLevel = qualityLevel_;
    profile.usesMeasuredQuality = true;
    profile.followsQualityLevel = std::nullopt;
    return profile.resolvingResolution();
}

// None means no limit on size. Otherwise the limit follows the photo quality, so changing the
// quality can also change the output dimensions.
std::optional<std::int64_t> AppSettings::photoMaxPixels() const {
    if (photoResolution_ == PhotoResolution::original) return std::nullopt;
    return PhotoDownscale::pixelLimit(photoQuality_);
}

// This root is resolved again on every call, and the folders and journal below derive from it, so
// a changed path setting moves them all together.
std::filesystem::path AppSettings::outputRoot() const { return Workspace::resolveRoot(outputRootPath_); }
std::filesystem::path AppSettings::photoLibraryFolder() const {
    const std::filesystem::path stored(photoLibraryPath_);
    // A relative or empty path is not used; the library then goes under the data folder.
    if (stored.is_absolute()) return stored;
    return dataFolder() / "Shrinkwell" / "Library";
}
// Compares resolved paths, so a stored path that resolves to the default root counts as the
// default too.
bool AppSettings::usesDefaultOutputRoot() const { return outputRoot() == Workspace::defaultRoot(); }
std::filesystem::path AppSettings::compressedDirectory() const { return outputRoot() / "Compressed"; }
std::filesystem::path AppSettings::originalsDirectory() const { return outputRoot() / "Originals"; }
std::filesystem::path AppSettings::temporaryDirectory() const { return outputRoot() / "Temp"; }
std::filesystem::path AppSettings::journalPath() const { return outputRoot() / "journal.jsonl"; }
// Copies the paths as text, so a job holding them keeps its folders if the root setting changes
// during the run.
JobFolders AppSettings::jobFolders() const {
    return {compressedDirectory().string(), originalsDirectory().string(), temporaryDirectory().string(),
            journalPath().string()};
}

} // namespace shrinkwell
