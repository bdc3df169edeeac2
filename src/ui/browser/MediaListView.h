#pragma once
// One browser list: the collection surface over the list, bound to the window's selection of the
// section in both directions, with the loading indicator over it, the context menu, the preview
// action and the Delete key (remove from the list where the screen gives a remove action, else
// delete from the library after our confirmation).
#include "ui/base/SidebarSection.h"
#include "ui/base/UiContext.h"
#include "model/media/MediaItem.h"
#include "model/media/MediaKind.h"
#include "runtime/Signal.h"
#include "appmodel/collection/MediaMenuActions.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

class BrowserViewSettings;
class MediaCollectionModel;
class MediaCollectionView;
class MediaListModel;
class Spinner;
class WindowState;

class MediaListView : public QWidget {
    Q_OBJECT
public:
    using Remove = std::function<void(const std::set<std::string>& ids)>;

    struct Options {
        SidebarSection section = SidebarSection::photos;
        MediaKind kind = MediaKind::photo;
        std::string layoutKey; // the screen's layout setting
        Remove onRemove;       // empty: the Delete key deletes from the library
    };

    MediaListView(const UiContext& context, WindowState& window, MediaListModel& list, Options options,
                  QWidget* parent = nullptr);
    ~MediaListView() override;

    // The name under which the list keeps its scroll place (one per screen and filter combination).
    void setPlace(const std::string& place);

    MediaCollectionView& collection() const { return *view_; }
    bool isLoadingShown() const;

    // Opens an item in the window's viewer, else in the Preview window.
    void preview(const MediaItem& item);
    // Switches to the library section that lists the item and selects it there.
    void showInLibrary(const MediaItem& item);
    // Deletes the deletable items from the library after our confirmation; beeps when none is.
    void deleteFromLibrary(const std::vector<MediaItem>& items);

    using Alert = std::function<void(const QString& title, const QString& message, QWidget* parent)>;
    void setAlert(Alert alert) { alert_ = std::move(alert); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applySettings();
    void applySelection();
    void refreshState();
    void removeRequested(const std::set<std::string>& ids);
    std::vector<MediaItem> selectedItems() const;
    void revealPending();
    void attachNavigator(const std::string& key);
    // Deletes what was confirmed; `deleted` runs once it went.
    void deleteAsked(const std::vector<MediaItem>& items, std::function<void()> deleted);

    UiContext context_;
    WindowState& window_;
    MediaListModel& list_;
    Options options_;
    BrowserViewSettings& settings_;
    std::unique_ptr<MediaMenuActions> actions_;
    MediaCollectionModel* model_;
    MediaCollectionView* view_;
    Spinner* loading_;
    bool deleting_ = false;
    std::string pendingReveal_; // an item to select and scroll to once the whole library lists it
    std::shared_ptr<const void> navigation_; // keeps this list attached to the preview
    Alert alert_;
    std::vector<Connection> watches_;
};

} // namespace shrinkwell
