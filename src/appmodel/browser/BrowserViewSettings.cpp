/*
 * Reads and writes the browser's view choices, in the user-defaults store or, without one, in
 * members of the object. Getters fall back to a default when nothing usable is stored. Setters
 * skip a value already in force, and otherwise write first and emit after, so a listener that
 * reads back gets the new value.
 */
#include "appmodel/browser/BrowserViewSettings.h"

#include "platform/defaults/UserDefaults.h"

namespace shrinkwell {

BrowserViewSettings& BrowserViewSettings::of(UserDefaults* store) {
    // A null store is a key like the others, so all callers without a store share one in-memory
    // instance.
    static std::map<UserDefaults*, BrowserViewSettings*> instances;
    BrowserViewSettings*& settings = instances[store];
    // Kept for the life of the program, like the store it reads.
    if (!settings) settings = new BrowserViewSettings(store);
    return *settings;
}

std::optional<std::string> BrowserViewSettings::text(const std::string& key) const {
    if (store_) return store_->string(key);
    auto it = memory_.find(key);
    return it == memory_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void BrowserViewSettings::setText(const std::string& key, const std::string& value) {
    if (store_) store_->setString(key, value);
    else memory_[key] = value;
}

BrowserLayout BrowserViewSettings::layout(const std::string& key) const {
    const auto stored = text(key);
    if (stored == std::string("grid")) return BrowserLayout::grid;
    if (stored == std::string("list")) return BrowserLayout::list;
    // Reached when nothing is stored, and also when the stored text is neither "grid" nor "list".
    return key == localLayoutKey ? BrowserLayout::list : BrowserLayout::grid;
}

void BrowserViewSettings::setLayout(const std::string& key, BrowserLayout layout) {
    // The second test lets a choice equal to the default be written once: setting "grid" on an
    // untouched photos screen stores it and emits, and a repeat does nothing.
    if (this->layout(key) == layout && text(key)) return;
    setText(key, layout == BrowserLayout::grid ? "grid" : "list");
    layoutChanged.emit(key);
}

double BrowserViewSettings::tileSize() const {
    if (!store_) return memoryTileSize_;
    if (!store_->hasValue(tileSizeKey)) return BrowserFacts::defaultTileSize;
    const double size = store_->real(tileSizeKey);
    return size > 0 ? size : BrowserFacts::defaultTileSize;
}

void BrowserViewSettings::setTileSize(double size) {
    // Unlike the layout and grouping, a size equal to the default is not written while nothing is
    // stored.
    if (size == tileSize()) return;
    if (store_) store_->setReal(tileSizeKey, size);
    else memoryTileSize_ = size;
    tileSizeChanged.emit(size);
}

BrowserGrouping BrowserViewSettings::grouping() const {
    BrowserGrouping grouping = BrowserGrouping::months;
    if (const auto stored = text(groupingKey)) fromRaw(*stored, &grouping);
    return grouping;
}

void BrowserViewSettings::setGrouping(BrowserGrouping grouping) {
    if (grouping == this->grouping() && text(groupingKey)) return;
    setText(groupingKey, rawValue(grouping));
    groupingChanged.emit(grouping);
}

} // namespace shrinkwell
