#pragma once
// What one main window owns for its life and shares with its screens: the three media lists of the
// browser screens, the selection of every screen, the in-window viewer and the inspector switch, so
// the inspector column and the menu commands see what a screen selected. A second main window has
// its own.
#include "app/SidebarSection.h"
#include "app/ViewerModel.h"
#include "appmodel/AppModel.h"
#include "lists/MediaListModel.h"
#include "runtime/Signal.h"

#include <QObject>

#include <map>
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

    // The window's in-window viewer; open while it covers the section's screen.
    ViewerModel& viewer() { return viewer_; }

    // The user's choice to show the inspector column (the window hides it on sections without one).
    bool isInspectorShown() const { return inspectorShown_; }
    void setInspectorShown(bool shown);

Q_SIGNALS:
    void selectionChanged(shrinkwell::SidebarSection section);
    void inspectorShownChanged(bool shown);

private:
    MediaListModel photos_;
    MediaListModel videos_;
    MediaListModel localFiles_;
    std::map<SidebarSection, Selection> selections_;
    ViewerModel viewer_;
    bool inspectorShown_ = true;
    std::vector<Connection> bindings_;
};

} // namespace shrinkwell
