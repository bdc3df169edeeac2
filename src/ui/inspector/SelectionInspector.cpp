/*
 * Connects one browser section to a media inspector. The constructor fills the inspector's
 * environment from the context and the window, then subscribes to selection and list changes. Each
 * of these ends in refresh(), which derives the items to show from the list and the selection
 * anew, so no copy of the selection is kept here.
 */
#include "ui/inspector/SelectionInspector.h"

#include "appmodel/inspector/MediaSelectionInspection.h"
#include "appmodel/thumbnails/ThumbnailMaker.h"
#include "ui/base/UiContext.h"
#include "ui/base/WindowState.h"
#include "ui/collection/ThumbnailService.h"
#include "ui/inspector/MediaInspector.h"

#include <QVBoxLayout>

namespace shrinkwell {

SelectionInspector::SelectionInspector(SidebarSection section, const UiContext& context, WindowState& window,
                                       QWidget* parent)
    : QWidget(parent), section_(section), window_(window) {
    InspectorEnvironment env;
    env.model = context.model;
    env.windows = context.windows;
    env.thumbnails = context.thumbnails;
    env.viewer = &window_.viewer();
    // Captures the viewer pointer itself, since env is local to this constructor.
    env.previewSelection = [viewer = env.viewer] { viewer->openSelection(); };
    inspector_ = new MediaInspector(env);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(inspector_);
    connect(&window_, &WindowState::selectionChanged, this, [this](SidebarSection changed) {
        // The window reports selection changes of every section, so those of others are ignored.
        if (changed == section_) refresh();
    });
    if (auto* list = window_.listOf(section_)) {
        connections_.push_back(list->rowsChanged.connect([this](const MediaListChange& change) {
            // Row changes that do not concern the selected items are skipped, which avoids
            // rebuilding the inspector for them.
            if (MediaSelectionInspection::isChangedBy(change, window_.selection(section_))) refresh();
        }));
        connections_.push_back(list->stateChanged.connect([this] { refresh(); }));
    }
    refresh();
}

void SelectionInspector::refresh() {
    auto* list = window_.listOf(section_);
    // A section without a list leaves the inspector as it was built.
    if (!list) return;
    auto shown = MediaSelectionInspection::of(*list, window_.selection(section_), section_ == SidebarSection::photos);
    const auto loading = shown.isLoading ? MediaInspector::Loading::yes : MediaInspector::Loading::no;
    inspector_->show(std::move(shown.items), loading, shown.showsPhotos ? SelectionList::photos : SelectionList::videos);
}

} // namespace shrinkwell
