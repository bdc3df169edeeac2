#pragma once
// The user's key-value settings, kept in one JSON file and written whole, atomically, after every
// change: on a writer thread of their own, so a change never waits for the disk (a sync behind an
// import's gigabytes held the window for seconds).
// A key is looked up in three domains, first hit wins:
//   1. the argument domain: "-key value" pairs from the launch arguments (volatile, read-only);
//   2. the stored values of the file;
//   3. the registered defaults (volatile; they apply while a key holds no stored value).
// Safe to use from several threads.
#include "runtime/JsonFwd.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell {

class UserDefaults {
public:
    // Writes the document to the file, atomically; throws when it cannot.
    using FileWriter = std::function<void(const std::filesystem::path&, const Json&)>;

    // `file` is the JSON document that holds the stored values; a missing file is an empty store.
    // `arguments` are the program's launch arguments without the program name. `writer` stands in
    // for the file's own writer in tests.
    explicit UserDefaults(std::filesystem::path file, const std::vector<std::string>& arguments = {}, FileWriter writer = {});
    // Waits for the last change to be written.
    ~UserDefaults();

    // configFolder()/Shrinkwell/defaults.json: $XDG_CONFIG_HOME, else the home folder's .config.
    static std::filesystem::path standardFile();

    const std::filesystem::path& file() const { return file_; }

    // Adds to the registered defaults (an object of key -> value); later registrations win.
    void registerDefaults(const Json& defaults);

    // Whether any domain holds a value for the key.
    bool hasValue(std::string_view key) const;
    // The value of the first domain that holds the key.
    std::optional<Json> value(std::string_view key) const;

    // Typed reads. A missing key, or a value that cannot be read as the type, gives nothing for text
    // and JSON and false / 0 / 0.0 for the others. Text from the argument domain is converted:
    // "YES"/"true"/"1" are true, numbers are parsed.
    std::optional<std::string> string(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    double real(std::string_view key) const;
    std::optional<Json> json(std::string_view key) const; // structured data stored as JSON

    // Writes: the value holds at once and the file is rewritten on the writer thread, the newest
    // values last. A failed write goes to lastError; the value still holds for this run. Nothing is
    // written while an unreadable file that could not be kept aside is in place.
    void setBool(std::string_view key, bool value);
    void setInteger(std::string_view key, std::int64_t value);
    void setReal(std::string_view key, double value);
    void setString(std::string_view key, std::string_view value);
    void setJson(std::string_view key, const Json& value);
    void remove(std::string_view key);
    // Returns once every change made so far is in the file, or its failure in lastError.
    void flush();

    // The latest problem with the settings file, as a sentence for the user: an unreadable file
    // found at start (kept aside), or a write that failed (until a later write succeeds).
    std::optional<std::string> lastError() const;
    // Emitted after lastError changed: on the writer thread for a write, else on the caller's.
    Signal<> lastErrorChanged;

private:
    void store(std::string_view key, Json value);
    // Hands the stored values to the writer thread, starting it unless it runs.
    void saveLater();
    void writePending();
    std::optional<std::string> save(const Json& stored); // the failure, if any
    void publishSaveResult(std::optional<std::string> failure);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    struct Domains; // the values of the three domains, defined where JSON is
    std::unique_ptr<Domains> domains_;
    std::optional<std::string> lastError_;
    bool lastErrorIsSave_ = false;
    bool mustNotSave_ = false; // an unreadable file could not be kept aside
    FileWriter writer_;
    std::unique_ptr<Json> pending_; // the values the writer thread writes next
    bool writing_ = false;
    std::mutex writerMutex_; // around lastWrite_
    Task lastWrite_;
    // Last, so it is gone (its thread joined) before what the writer reads. Its thread is started by
    // the pools' starter: a change made on the window's thread never waits for a thread to start.
    TaskPool writerThread_{1, "Shrinkwell.defw"};
};

} // namespace shrinkwell
