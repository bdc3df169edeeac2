#pragma once
// The context menu of a media list, built afresh for each right click from the selection.
#include "model/media/MediaItem.h"
#include "appmodel/collection/MediaMenuActions.h"
#include "ui/kit/FileActions.h"

#include <QString>

#include <functional>
#include <set>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace shrinkwell {

struct MediaMenuHost {
    bool isVideoList = true;
    std::function<void(const MediaItem&)> preview;                  // empty: no Preview item
    std::function<void(const std::set<std::string>&)> remove;       // empty: no Remove from List
    std::function<void(const std::vector<MediaItem>&)> deleteItems; // asks the window's confirmation first
    std::function<void(const MediaItem&)> showInLibrary; // selects the item in its library section
    // Opening many files at once asks first; true: go ahead.
    std::function<bool(int count)> confirmOpening;
    std::function<void(const QString& path)> openFile;
    FileActions::RevealRoutes routes = FileActions::desktopRoutes();
};

namespace MediaContextMenu {

// Opening more files than this at once asks first.
inline constexpr int openWithoutAsking = 5;

// The menu for the selected items in display order; null for none.
QMenu* build(const std::vector<MediaItem>& items, MediaMenuActions& actions, const MediaMenuHost& host, QWidget* parent);

// The default confirmation: "Open 12 files?".
bool confirmOpening(int count, QWidget* parent);

} // namespace MediaContextMenu

} // namespace shrinkwell
