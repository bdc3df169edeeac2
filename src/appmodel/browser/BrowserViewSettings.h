#pragma once
// The browser's view settings in the user-defaults store: each screen's layout, the tile size and
// the grouping. Every list of every window reads the same values, so a change made in one place
// is announced to all of them. Main thread only.
#include "appmodel/browser/BrowserFacts.h"
#include "model/media/MediaType.h"
#include "runtime/Signal.h"

#include <map>
#include <optional>
#include <string>

namespace shrinkwell {

class UserDefaults;

class BrowserViewSettings {
public:
    static constexpr const char* photosLayoutKey = "browser.layout.photos";
    static constexpr const char* videosLayoutKey = "browser.layout.videos";
    static constexpr const char* localLayoutKey = "browser.layout.local";
    static constexpr const char* tileSizeKey = "browser.tileSize";
    static constexpr const char* groupingKey = "browser.grouping";

    // The one instance over a store; none keeps the values in memory (tests).
    static BrowserViewSettings& of(UserDefaults* store);

    // `key` is one of the layout keys; the Local Files list starts as a list, the others as tiles.
    BrowserLayout layout(const std::string& key) const;
    void setLayout(const std::string& key, BrowserLayout layout);
    double tileSize() const;
    void setTileSize(double size);
    BrowserGrouping grouping() const;
    void setGrouping(BrowserGrouping grouping);

    Signal<const std::string&> layoutChanged; // the key
    Signal<double> tileSizeChanged;
    Signal<BrowserGrouping> groupingChanged;

private:
    explicit BrowserViewSettings(UserDefaults* store) : store_(store) {}
    std::optional<std::string> text(const std::string& key) const;
    void setText(const std::string& key, const std::string& value);

    UserDefaults* store_;
    std::map<std::string, std::string> memory_;
    double memoryTileSize_ = BrowserFacts::defaultTileSize;
};

} // namespace shrinkwell
