#pragma once
// What Add to Queue would do for a selection: how many items a press adds, how many are already
// queued or processed, whether it compresses one finished video again, and the button's words.
#include <optional>
#include <string>
#include <string_view>

namespace shrinkwell {

// The kind of list a selection comes from; it words only an empty selection.
enum class SelectionList : bool { videos, photos };

struct AddToQueueAction {
    int count = 0;     // items a press would add
    int selected = 0;  // items selected
    int queued = 0;    // selected items that already have a waiting or running job
    int processed = 0; // selected items left out as copies or as processed earlier
    bool isPhotos = false; // every selected item is a photo (the list's kind when nothing is selected)
    bool isMixed = false;  // photos and videos together: the texts speak of items
    bool reencodesOriginal = false; // the press compresses one finished video again
    std::optional<std::string> quality; // the label of a single video's quality
    int unreadable = 0; // selected files that could not be read, so no job can be made of them

    // "Add 12 Photos to Queue", "Added to Queue · Medium", "Compress Again · High"...
    std::string title() const;
    // The tooltip; `shortcut` is the key of the button as the desktop writes it ("Ctrl+Return").
    std::string help(std::string_view shortcut) const;

    bool operator==(const AddToQueueAction&) const = default;

private:
    // "photos", "videos" or "items".
    std::string kindWord() const;
};

} // namespace shrinkwell
