/*
 * Answers a preview's questions about the list it steps through by forwarding them to the
 * callbacks of the attached list. The list is held weakly, so each call locks it first and falls
 * back to an empty answer when it is gone. The last position is kept beside it, so stepping can go
 * on after the shown item was removed.
 */
#include "appmodel/preview/PreviewNavigator.h"

namespace shrinkwell {

PreviewNavigator::Attachment PreviewNavigator::attach(List list) {
    auto attached = std::make_shared<const List>(std::move(list));
    list_ = attached;
    lastPosition_.reset();
    return attached;
}

int PreviewNavigator::count() const {
    auto attached = list();
    return attached && attached->count ? attached->count() : 0;
}

std::optional<int> PreviewNavigator::index(const std::string& key) const {
    auto attached = list();
    return attached && attached->index ? attached->index(key) : std::nullopt;
}

// Unlike show(), this clears the last position when the key is not listed.
void PreviewNavigator::remember(const std::string& key) { lastPosition_ = index(key); }

std::optional<PreviewNavigator::Neighbour> PreviewNavigator::neighbour(const std::string& key, int delta) const {
    if (delta == 0) return std::nullopt;
    auto attached = list();
    const int total = count();
    // A positive total also proves that `attached` is not null, since count() gives 0 without a
    // list.
    if (total <= 0 || !attached->source) return std::nullopt;
    const int step = delta > 0 ? 1 : -1;
    int at = 0;
    if (auto found = index(key))
        at = *found + delta;
    else if (lastPosition_)
        at = delta > 0 ? *lastPosition_ : *lastPosition_ - 1;
    else
        return std::nullopt;
    // Rows without a source are passed over one at a time, until one has a source or the list
    // ends.
    for (; at >= 0 && at < total; at += step)
        if (auto source = attached->source(at)) return Neighbour{at, std::move(*source)};
    return std::nullopt;
}

std::optional<MediaItem> PreviewNavigator::listItem(const std::string& key) const {
    auto attached = list();
    return attached && attached->item ? attached->item(key) : std::nullopt;
}

void PreviewNavigator::show(const std::string& key) {
    if (auto found = index(key)) lastPosition_ = found;
    if (auto attached = list(); attached && attached->reveal) attached->reveal(key);
}

void PreviewNavigator::returnFocus(const std::string& key) {
    show(key);
    if (auto attached = list(); attached && attached->focus) attached->focus();
}

std::optional<PreviewNavigator::Position> PreviewNavigator::position(const std::string& key) const {
    const int total = count();
    if (total < 1) return std::nullopt;
    auto found = index(key);
    if (!found) return std::nullopt;
    return Position{*found, total};
}

bool PreviewNavigator::canDelete() const {
    auto attached = list();
    return attached && attached->remove;
}

bool PreviewNavigator::requestDelete(const std::string& key, std::function<void()> deleted) {
    auto attached = list();
    if (!attached || !attached->remove) return false;
    attached->remove(key, std::move(deleted));
    return true;
}

} // namespace shrinkwell
