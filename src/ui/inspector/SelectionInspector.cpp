#include "ui/inspector/SelectionInspector.h"

#include "ui/base/UiContext.h"
#include "ui/base/WindowState.h"
#include "appmodel/thumbnails/ThumbnailMaker.h"
#include "library/PhotoLibraryService.h"
#include "ui/collection/ThumbnailService.h"
#include "ui/inspector/MediaInspector.h"

#include <QVBoxLayout>

#include <algorithm>

namespace shrinkwell {

SelectionInspector::SelectionInspector(SidebarSection section, const UiContext& context, WindowState& window,
                                       QWidget* parent)
    : QWidget(parent), section_(section), window_(window) {
    InspectorEnvironment env;
    env.model = context.model;
    env.windows = context.windows;
    env.thumbnails = context.thumbnails;
    env.viewer = &window_.viewer();
    env.previewSelection = [viewer = env.viewer] { viewer->openSelection(); };
    inspector_ = new MediaInspector(env);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(inspector_);
    connect(&window_, &WindowState::selectionChanged, this, [this](SidebarSection changed) {
        if (changed == section_) refresh();
    });
    if (auto* list = window_.listOf(section_)) {
        connections_.push_back(list->rowsChanged.connect([this](const MediaListChange& change) {
            const auto& selected = window_.selection(section_);
            auto touches = [&](const std::vector<std::string>& ids) {
                return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return selected.count(id) > 0; });
            };
            if (change.reset || touches(change.removed) || touches(change.inserted) || touches(change.updated) ||
                touches(change.moved))
                refresh();
        }));
        connections_.push_back(list->stateChanged.connect([this] { refresh(); }));
    }
    refresh();
}

void SelectionInspector::refresh() {
    auto* list = window_.listOf(section_);
    if (!list) return;
    const auto& ids = window_.selection(section_);
    inspector_->show(list->items(ids), !ids.empty() && !list->isLoaded(), section_ == SidebarSection::photos);
}

} // namespace shrinkwell
