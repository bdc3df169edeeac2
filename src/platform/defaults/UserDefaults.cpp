/*
 * Answers setting lookups from three layers held in memory and writes one of them, the stored
 * layer, to a JSON file in the background. A lookup tries the command-line arguments first, then
 * the stored values, then the registered defaults, and the typed getters convert what it finds. A
 * change updates the stored layer under mutex_ and leaves a full snapshot in pending_, which a
 * task on the writer thread saves. The outcome of a save comes back through lastError and the
 * lastErrorChanged signal. flush waits for that task, and the destructor relies on it because the
 * task uses this object.
 */
#include "platform/defaults/UserDefaults.h"

#include "runtime/AtomicFile.h"
#include "runtime/Json.h"
#include "runtime/HomeFolder.h"
#include "runtime/TemporaryFiles.h"
#include "runtime/Text.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// Reads a leading number and ignores what follows it, so " 12px" gives 12. Text that doesn't start
// with a number, or whose number doesn't fit a double, gives nothing.
std::optional<double> parseNumber(std::string_view text) {
    text = trimmedAsciiWhitespace(text);
    double number = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc() || ptr == text.data()) return std::nullopt;
    return number;
}

std::optional<double> asNumber(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return parseNumber(v.get<std::string>());
    return std::nullopt;
}

} // namespace

// Only stored reaches the file. The maps use std::less<> so that a string_view key can be looked
// up without building a string.
struct UserDefaults::Domains {
    std::map<std::string, Json, std::less<>> arguments;
    Json stored = Json::object();
    std::map<std::string, Json, std::less<>> registered;
};

UserDefaults::UserDefaults(fs::path file, const std::vector<std::string>& arguments, FileWriter writer)
    : file_(std::move(file)), domains_(std::make_unique<Domains>()),
      writer_(writer ? std::move(writer) : FileWriter([](const fs::path& path, const Json& stored) { saveJsonFile(path, stored); })) {
    // "-key value" pairs; anything else (a lone value, "--option", a trailing "-key") is not ours.
    for (size_t i = 0; i + 1 < arguments.size();) {
        const std::string& arg = arguments[i];
        if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
            // The value is kept as a JSON string whatever it looks like, so "-count 5" reads as 5
            // only because the numeric getters parse strings. A repeated key keeps its last value.
            domains_->arguments[arg.substr(1)] = arguments[i + 1];
            // The value is skipped even if it starts with a dash: in "-a -b c", a gets "-b" and c
            // is left over.
            i += 2;
        } else {
            ++i;
        }
    }

    // Temporaries of writes that a crash interrupted (see TemporaryFiles for why this is safe).
    if (file_.has_parent_path()) TemporaryFiles::removeLeftovers(file_.parent_path());
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;
    // Valid JSON that isn't an object, such as a list, counts as unreadable too.
    if (auto loaded = loadJsonFile(file_); loaded && loaded->is_object()) {
        domains_->stored = std::move(*loaded);
        return;
    }
    // Keep an unreadable file for the user instead of overwriting it with the next change; one kept
    // earlier stays too. When it cannot be kept aside, nothing is saved over it.
    try {
        fs::path aside = AtomicFile::keepAside(file_, ".unreadable");
        lastError_ = "The settings file " + displayPath(file_) + " could not be read, so default settings are used. "
                     "The file was kept as " + displayPath(aside) + "; remove it once you no longer need it.";
    } catch (const std::exception& e) {
        // Changes still apply in memory after this; saveLater just stops handing them to the
        // writer.
        mustNotSave_ = true;
        lastError_ = "The settings file " + displayPath(file_) + " could not be read, so default settings are used, "
                     "and it could not be kept aside: " + e.what() + " Changed settings are not saved, so nothing "
                     "replaces the file: move it away and open Pressbloom again.";
    }
}

UserDefaults::~UserDefaults() { flush(); }

fs::path UserDefaults::standardFile() { return configFolder() / "Shrinkwell" / "defaults.json"; }

// Merges key by key: a later call replaces the keys it names and leaves the others. Nothing is
// saved.
void UserDefaults::registerDefaults(const Json& defaults) {
    if (!defaults.is_object()) return;
    std::lock_guard lock(mutex_);
    for (auto it = defaults.begin(); it != defaults.end(); ++it) domains_->registered[it.key()] = it.value();
}

std::optional<Json> UserDefaults::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (auto it = domains_->arguments.find(key); it != domains_->arguments.end()) return it->second;
    // A stored null counts as absent, so the registered default shows through.
    if (auto it = domains_->stored.find(key); it != domains_->stored.end() && !it->is_null()) return *it;
    if (auto it = domains_->registered.find(key); it != domains_->registered.end()) return it->second;
    return std::nullopt;
}

bool UserDefaults::hasValue(std::string_view key) const { return value(key).has_value(); }

// Does not convert: a stored number or boolean gives nothing here.
std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto v = value(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

bool UserDefaults::boolean(std::string_view key) const {
    auto v = value(key);
    if (!v) return false;
    if (v->is_string()) {
        const auto& text = v->get_ref<const std::string&>();
        // Other text must parse as a number other than zero to be true, so "1" is true while "no"
        // and "0" are false.
        if (equalIgnoringAsciiCase(text, "yes") || equalIgnoringAsciiCase(text, "true")) return true;
    }
    auto n = asNumber(*v);
    return n && *n != 0;
}

std::int64_t UserDefaults::integer(std::string_view key) const {
    auto v = value(key);
    if (!v) return 0;
    if (v->is_number_integer()) return v->get<std::int64_t>();
    if (v->is_number_unsigned()) return 0; // beyond the signed range: unreadable
    auto n = asNumber(*v);
    // A fraction is cut off; out-of-range or non-finite numbers cannot be an integer.
    if (!n || !std::isfinite(*n) || std::fabs(*n) >= 9.2e18) return 0;
    return static_cast<std::int64_t>(*n);
}

double UserDefaults::real(std::string_view key) const {
    auto v = value(key);
    if (!v) return 0;
    auto n = asNumber(*v);
    return n && std::isfinite(*n) ? *n : 0;
}

std::optional<Json> UserDefaults::json(std::string_view key) const { return value(key); }

void UserDefaults::setBool(std::string_view key, bool value) { store(key, value); }
void UserDefaults::setInteger(std::string_view key, std::int64_t value) { store(key, value); }
void UserDefaults::setReal(std::string_view key, double value) { store(key, value); }
void UserDefaults::setString(std::string_view key, std::string_view value) { store(key, std::string(value)); }
void UserDefaults::setJson(std::string_view key, const Json& value) { store(key, value); }

// Drops only the stored value, so the key may still read as its argument or registered default. A
// key that isn't stored causes no write.
void UserDefaults::remove(std::string_view key) {
    {
        std::lock_guard lock(mutex_);
        auto it = domains_->stored.find(key);
        if (it == domains_->stored.end()) return;
        domains_->stored.erase(it);
    }
    saveLater();
}

void UserDefaults::store(std::string_view key, Json value) {
    {
        std::lock_guard lock(mutex_);
        domains_->stored[std::string(key)] = std::move(value);
    }
    // Called after the block has released mutex_, because saveLater locks it again.
    saveLater();
}

void UserDefaults::saveLater() {
    {
        std::lock_guard lock(mutex_);
        if (mustNotSave_) return; // the unreadable file it would replace is still there; lastError says so
        // Each snapshot is complete, so it can replace one still waiting: three quick changes
        // during a write lead to one more write, holding all three.
        pending_ = std::make_unique<Json>(domains_->stored);
        if (std::exchange(writing_, true)) return; // the running writer takes it next
    }
    std::lock_guard writer(writerMutex_);
    lastWrite_ = writerThread_.submit([this](std::stop_token) { writePending(); });
}

void UserDefaults::writePending() {
    for (;;) {
        std::unique_ptr<Json> stored;
        {
            std::lock_guard lock(mutex_);
            if (!pending_) {
                // Cleared under the same lock that found pending_ empty. A change therefore either
                // arrives before this check and is written by this loop, or sees false and submits
                // a new task.
                writing_ = false;
                return;
            }
            stored = std::move(pending_);
        }
        // Runs without mutex_, so lookups and changes don't wait for the disk.
        publishSaveResult(save(*stored));
    }
}

void UserDefaults::flush() {
    Task last;
    {
        std::lock_guard writer(writerMutex_);
        // Copied out so that the wait doesn't hold writerMutex_. The task ends only when pending_
        // is empty, so waiting for it also covers snapshots added while it ran.
        last = lastWrite_;
    }
    if (last.valid()) last.wait();
}

std::optional<std::string> UserDefaults::save(const Json& stored) {
    try {
        std::error_code ec;
        // A failure here is not reported by itself; the message below comes from what writer_
        // throws.
        fs::create_directories(file_.parent_path(), ec);
        writer_(file_, stored);
        return std::nullopt;
    } catch (const std::exception& e) {
        return "Could not save the settings: " + std::string(e.what()) +
               " Changed settings apply until Pressbloom quits; check that " + displayPath(file_.parent_path()) +
               " can be written.";
    }
}

// A failed write replaces any earlier problem; a good one clears only an earlier failed write.
void UserDefaults::publishSaveResult(std::optional<std::string> failure) {
    {
        std::lock_guard lock(mutex_);
        // A good write leaves the constructor's message about an unreadable file in place.
        if (!failure && !lastErrorIsSave_) return;
        lastErrorIsSave_ = failure.has_value();
        if (lastError_ == failure) return;
        lastError_ = std::move(failure);
    }
    // Emitted after the lock is released, so a listener can call lastError, which takes mutex_.
    // The call comes from the writer's task, not from the thread that changed the setting.
    lastErrorChanged.emit();
}

std::optional<std::string> UserDefaults::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

} // namespace shrinkwell
