#pragma once
// What one main window owns for its life and shares with its screens: the three media lists of the
// browser screens, the selection of every screen, the in-window viewer, the inspector switch and what
// each screen puts into the window's toolbar and title, so the inspector column and the menu commands
// see what a screen selected. A second main window has its own.
#include "ui/base/SidebarSection.h"
#include "ui/base/ViewerModel.h"
#include "appmodel/AppModel.h"
#include "lists/MediaListModel.h"
#include "runtime/Signal.h"

#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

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

    // Asks the section's list to select the item and bring it into view as soon as it lists it in
    // the whole library (an album being left still narrows it for a moment).
    void reveal(SidebarSection section, const std::string& itemKey);

    // The window's in-window viewer; open while it covers the section's screen.
    ViewerModel& viewer() { return viewer_; }

    // The user's choice to show the inspector column (the window hides it on sections without one).
    bool isInspectorShown() const { return inspectorShown_; }
    void setInspectorShown(bool shown);

    // What a section's screen puts into the window while it is shown: its toolbar items (between the
    // viewer's back button and the inspector toggle; QWidgetActions for pickers) and the window's
    // title and subtitle. The window shows them for the current section.
    struct Chrome {
        QList<QPointer<QAction>> toolbar; // an item the screen deleted drops out
        QString title;
        QString subtitle;
    };
    const Chrome& chrome(SidebarSection section) const;
    void setToolbarItems(SidebarSection section, QList<QAction*> items);
    void setTitle(SidebarSection section, QString title, QString subtitle = {});

Q_SIGNALS:
    void selectionChanged(shrinkwell::SidebarSection section);
    void revealRequested(shrinkwell::SidebarSection section, const QString& itemKey);
    void inspectorShownChanged(bool shown);
    void chromeChanged(shrinkwell::SidebarSection section);

private:
    MediaListModel photos_;
    MediaListModel videos_;
    MediaListModel localFiles_;
    std::map<SidebarSection, Selection> selections_;
    ViewerModel viewer_;
    std::map<SidebarSection, Chrome> chrome_;
    bool inspectorShown_ = true;
    std::vector<Connection> bindings_;
};

} // namespace shrinkwell
