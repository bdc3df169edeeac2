#pragma once
// What one main window owns for its life and shares with its screens: the three media lists of the
// browser screens and the selection of every screen, so the inspector column and the menu commands
// see what a screen selected. A second main window has its own.
#include "app/SidebarSection.h"
#include "appmodel/AppModel.h"
#include "lists/MediaListModel.h"
#include "model/media/MediaItem.h"
#include "runtime/Signal.h"

#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

class MainQueue;
class UserDefaults;

class WindowState : public QObject {
    Q_OBJECT
public:
    // Row ids of a media list ("photos:<id>", "file:<path>") or job ids of a job list.
    using Selection = std::set<std::string>;

    // `defaults`: where the lists keep their sort ("sort.photos", "sort.videos", "sort.localFiles");
    // none keeps it in memory.
    WindowState(MainQueue& main, UserDefaults* defaults, QObject* parent = nullptr);
    ~WindowState() override;

    MediaListModel& list(AppModel::ListSource source);
    // The media list a section browses; none for the job and overview sections.
    MediaListModel* listOf(SidebarSection section);

    // Feeds the three lists from the model from now on; once per window.
    void bind(AppModel& model);
    bool isBound() const { return !bindings_.empty(); }

    const Selection& selection(SidebarSection section) const;
    // Announces only a real change.
    void setSelection(SidebarSection section, Selection selection);

    // The per-window "inspector" switch: the column, its toggle and the status bars follow it.
    bool isInspectorShown() const { return inspectorShown_; }
    void setInspectorShown(bool shown);
    // True while the in-window viewer covers the section's screen.
    bool isViewerOpen() const { return viewerOpen_; }
    void setViewerOpen(bool open);
    // Opens an item in the in-window viewer; empty while the window has none, and then the screens
    // open the Preview window.
    using ShowPreview = std::function<void(const MediaSource&, const std::optional<MediaItem>&)>;
    const ShowPreview& showPreview() const { return showPreview_; }
    void setShowPreview(ShowPreview show) { showPreview_ = std::move(show); }

Q_SIGNALS:
    void selectionChanged(shrinkwell::SidebarSection section);
    void inspectorShownChanged(bool shown);
    void viewerOpenChanged(bool open);

private:
    MediaListModel photos_;
    MediaListModel videos_;
    MediaListModel localFiles_;
    std::map<SidebarSection, Selection> selections_;
    std::vector<Connection> bindings_;
    bool inspectorShown_ = true;
    bool viewerOpen_ = false;
    ShowPreview showPreview_;
};

} // namespace shrinkwell
