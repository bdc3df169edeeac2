/*
 * Keeps what the screens of one window share, mostly by section, and signals changes to it.
 * Setters store the new value before they emit, so a slot can read it back at once. Selections and
 * chrome get an entry on first write; reading a section without one yields an empty value. The
 * media lists are fed by connections that bind() collects and the destructor drops first.
 */
#include "ui/base/WindowState.h"

namespace shrinkwell {

WindowState::WindowState(MainQueue& main, UserDefaults* defaults, QObject* parent)
    : QObject(parent),
      photos_(main, std::string("sort.photos"), std::nullopt, defaults),
      videos_(main, std::string("sort.videos"), std::string("sort.photos"), defaults),
      localFiles_(main, std::string("sort.localFiles"), std::nullopt, defaults) {}

// The bindings go first: they feed the lists.
WindowState::~WindowState() { bindings_.clear(); }

MediaListModel& WindowState::list(AppModel::ListSource source) {
    switch (source) {
    case AppModel::ListSource::photos:
        return photos_;
    case AppModel::ListSource::videos:
        return videos_;
    case AppModel::ListSource::localFiles:
        break;
    }
    // Being outside the switch, this return also covers values that match no case, so callers get
    // a valid reference.
    return localFiles_;
}

MediaListModel* WindowState::listOf(SidebarSection section) {
    switch (section) {
    case SidebarSection::photos:
        return &photos_;
    case SidebarSection::videos:
        return &videos_;
    case SidebarSection::localFiles:
        return &localFiles_;
    default:
        // Callers must check for null before using the list.
        return nullptr;
    }
}

void WindowState::bind(AppModel& model) {
    // A second call does nothing; otherwise each list would be fed twice.
    if (isBound()) return;
    for (auto source : {AppModel::ListSource::photos, AppModel::ListSource::videos, AppModel::ListSource::localFiles})
        for (Connection& connection : model.bindList(list(source), source)) bindings_.push_back(std::move(connection));
}

const WindowState::Selection& WindowState::selection(SidebarSection section) const {
    // Static, because a reference is returned and must outlive the call. The lookup uses find() so
    // that reading adds no entry.
    static const Selection none;
    auto it = selections_.find(section);
    return it == selections_.end() ? none : it->second;
}

void WindowState::reveal(SidebarSection section, const std::string& itemKey) {
    // Nothing is stored here: a request made while no slot is connected is lost.
    Q_EMIT revealRequested(section, QString::fromStdString(itemKey));
}

void WindowState::setSelection(SidebarSection section, Selection selection) {
    // The index operator adds an empty selection for a new section, so clearing one that never had
    // a selection compares equal and emits nothing.
    Selection& current = selections_[section];
    if (current == selection) return;
    current = std::move(selection);
    Q_EMIT selectionChanged(section);
}

void WindowState::setInspectorShown(bool shown) {
    if (shown == inspectorShown_) return;
    inspectorShown_ = shown;
    Q_EMIT inspectorShownChanged(shown);
}

const WindowState::Chrome& WindowState::chrome(SidebarSection section) const {
    static const Chrome none;
    auto it = chrome_.find(section);
    return it == chrome_.end() ? none : it->second;
}

void WindowState::setToolbarItems(SidebarSection section, QList<QAction*> items) {
    auto& toolbar = chrome_[section].toolbar;
    // Drops the pointers only, not the actions, which this class does not own. Unlike the other
    // setters this one emits even when the items are the same.
    toolbar.clear();
    for (QAction* item : items) toolbar.push_back(item);
    Q_EMIT chromeChanged(section);
}

void WindowState::setTitle(SidebarSection section, QString title, QString subtitle) {
    Chrome& chrome = chrome_[section];
    // Title and subtitle are compared together, so a change of either one sends a single signal.
    if (chrome.title == title && chrome.subtitle == subtitle) return;
    chrome.title = std::move(title);
    chrome.subtitle = std::move(subtitle);
    Q_EMIT chromeChanged(section);
}

} // namespace shrinkwell
