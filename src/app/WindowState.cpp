/*
 * Holds the state that the screens of one window share: the media lists, a selection per section
 * and the inspector switch. Once bind has hooked the lists up to the model, the connections it
 * keeps go on feeding them. The setters store the new value before they emit, so a slot that reads
 * it back sees the change.
 */
#include "app/WindowState.h"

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
        return nullptr;
    }
}

void WindowState::bind(AppModel& model) {
    // The kept connections serve as the mark: without this return a second call would connect
    // every list twice.
    if (isBound()) return;
    for (auto source : {AppModel::ListSource::photos, AppModel::ListSource::videos, AppModel::ListSource::localFiles})
        for (Connection& connection : model.bindList(list(source), source)) bindings_.push_back(std::move(connection));
}

const WindowState::Selection& WindowState::selection(SidebarSection section) const {
    // Shared by all sections without an entry, so a lookup adds nothing to the map and the
    // returned reference outlives the call.
    static const Selection none;
    auto it = selections_.find(section);
    return it == selections_.end() ? none : it->second;
}

void WindowState::setSelection(SidebarSection section, Selection selection) {
    // Makes an empty entry for a new section, so clearing a selection that was never set compares
    // equal and emits nothing.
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

} // namespace shrinkwell
