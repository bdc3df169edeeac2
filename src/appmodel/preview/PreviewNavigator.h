#pragma once
// The list a preview steps through, without the preview knowing which list it is. The list that
// opens a preview attaches its callbacks; the preview asks for neighbours, keeps the list's selection
// on what it shows, shows the position, hands the focus back and deletes through the list. Items are
// named by their item key ("photos:<identifier>" or "file:<path>"). Main thread only; every callback
// answers at once.
#include "model/media/MediaItem.h"
#include "model/media/MediaSource.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace shrinkwell {

class PreviewNavigator {
public:
    // What an opening list installs. Unset callbacks answer as an empty list would.
    struct List {
        std::function<int()> count;
        // The source to preview at a position; none when out of range or nothing to preview there.
        std::function<std::optional<MediaSource>(int position)> source;
        // The position of the row with that item key.
        std::function<std::optional<int>(const std::string& key)> index;
        // Makes that row the only selection and scrolls to it.
        std::function<void(const std::string& key)> reveal;
        // The list's own item for the key, when it has one.
        std::function<std::optional<MediaItem>(const std::string& key)> item;
        std::function<void()> focus;
        // Deletes the item from the library and calls the completion on the main thread once it went;
        // unset when the list cannot delete.
        std::function<void(const std::string& key, std::function<void()> deleted)> remove;
    };
    // Held by the list while it lives: once the list drops it, the navigator answers as an empty list
    // until the next attach.
    using Attachment = std::shared_ptr<const List>;

    struct Neighbour {
        int position = 0;
        MediaSource source;
        bool operator==(const Neighbour&) const = default;
    };
    struct Position {
        int position = 0; // 0-based
        int count = 0;
        bool operator==(const Position&) const = default;
    };

    // Replaces the list and forgets the last position.
    [[nodiscard]] Attachment attach(List list);
    // Records the position of the item an opener is about to preview.
    void remember(const std::string& key);

    // The next previewable item from the key in the direction of `delta` (+1 or -1). When the key has
    // left the list, the search goes on from the last position shown: the row that took the item's
    // place counts as the next one.
    std::optional<Neighbour> neighbour(const std::string& key, int delta) const;
    bool hasNeighbour(const std::string& key, int delta) const { return neighbour(key, delta).has_value(); }
    std::optional<MediaItem> listItem(const std::string& key) const;
    // Keeps the list's selection on the shown item; the last position follows when the key is listed.
    void show(const std::string& key);
    void returnFocus(const std::string& key);
    // The shown item's place for "3 of 12"; none outside the list.
    std::optional<Position> position(const std::string& key) const;
    bool canDelete() const;
    // False when the list cannot delete.
    bool requestDelete(const std::string& key, std::function<void()> deleted);

    // Stepping records where it went.
    void setLastPosition(int position) { lastPosition_ = position; }
    const std::optional<int>& lastPosition() const { return lastPosition_; }

private:
    std::shared_ptr<const List> list() const { return list_.lock(); }
    int count() const;
    std::optional<int> index(const std::string& key) const;

    std::weak_ptr<const List> list_;
    std::optional<int> lastPosition_;
};

} // namespace shrinkwell
