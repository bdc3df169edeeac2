/*
 * Maps a section to the widgets that show it and gives the secondary windows their factories. The
 * two section functions build a widget at once and hand it over without a parent, so the caller
 * must place or own it. The viewer and window factories are only stored here and run later, when
 * something is opened. They therefore hold their own copy of the context, while the window state
 * and the registry are reached by reference.
 */
#include "shell/Screens.h"

#include "ui/base/WindowRegistry.h"
#include "shell/SectionPlaceholder.h"
#include "ui/browser/LocalFilesView.h"
#include "ui/browser/PhotosBrowserView.h"
#include "ui/compare/ComparisonView.h"
#include "ui/collection/ThumbnailService.h"
#include "ui/inspector/SelectionInspector.h"
#include "ui/jobs/JobInspector.h"
#include "ui/jobs/JobListScreen.h"
#include "ui/jobs/QueueScreen.h"
#include "ui/jobs/StatisticsScreen.h"
#include "ui/kit/SettingsRouter.h"
#include "ui/originals/OriginalsLayoutWindow.h"
#include "ui/overview/OverviewPage.h"
#include "ui/preview/PreviewWindow.h"
#include "ui/preview/ViewerPreview.h"
#include "ui/settings/SettingsWindow.h"

namespace shrinkwell {

QWidget* makeSectionScreen(SidebarSection section, const UiContext& context, WindowState& window) {
    // Set on each call, whichever section is built, before the screen exists. The lambda keeps a
    // reference to the window state, so that state must outlive the stored factory.
    window.viewer().setControllerFactory([context, &window](AppModel&) -> std::unique_ptr<ViewerController> {
        return std::make_unique<ViewerPreview>(context, window.viewer());
    });
    switch (section) {
    case SidebarSection::overview:
        return new OverviewPage(context);
    case SidebarSection::photos:
        // Photos and videos share one browser class; the media kind passed here is what tells them
        // apart.
        return new PhotosBrowserView(context, window, MediaKind::photo);
    case SidebarSection::videos:
        return new PhotosBrowserView(context, window, MediaKind::video);
    case SidebarSection::localFiles:
        return new LocalFilesView(context, window);
    case SidebarSection::queue:
        return new QueueScreen(context, window, context.thumbnails);
    case SidebarSection::completed:
        return new JobListScreen(JobListScreen::Scope::completed, context, window, context.thumbnails);
    case SidebarSection::keptAsIs:
        return new JobListScreen(JobListScreen::Scope::keptAsIs, context, window, context.thumbnails);
    case SidebarSection::failed:
        return new JobListScreen(JobListScreen::Scope::failed, context, window, context.thumbnails);
    case SidebarSection::statistics:
        return new StatisticsScreen(context);
    }
    (void)window;
    // Each case above returns, so this is reached only by a section value that has no case.
    return makeSectionPlaceholder(section, context);
}

QWidget* makeSectionInspector(SidebarSection section, const UiContext& context, WindowState& window) {
    switch (section) {
    case SidebarSection::photos:
    case SidebarSection::videos:
    case SidebarSection::localFiles:
        return new SelectionInspector(section, context, window);
    case SidebarSection::queue:
    case SidebarSection::completed:
    case SidebarSection::keptAsIs:
    case SidebarSection::failed:
        return new JobInspector(section, context, window, context.thumbnails);
    // These sections are listed rather than left to a default, so a compiler that warns about
    // unhandled enum values can point out a newly added section.
    case SidebarSection::overview:
    case SidebarSection::statistics:
        break;
    }
    return nullptr;
}

void registerWindowFactories(WindowRegistry& windows, const UiContext& context) {
    (void)context;
    windows.previews.setFactory([context](const MediaSource& source) { return new PreviewWindow(context, source); });
    windows.comparisons.setFactory([context](const ComparisonRequest& request) {
        return new ComparisonView(request, ComparisonView::forWindow(context, context.thumbnails));
    });
    windows.originalsLayout.setFactory([context] { return new OriginalsLayoutWindow(context); });
    windows.settings.setFactory([context] { return new SettingsWindow(context); });
    // The connection names no receiver object, so the registry's end does not break it: the
    // registry must outlive the last request the shared router emits.
    QObject::connect(&SettingsRouter::shared(), &SettingsRouter::openRequested, [&windows] { windows.settings.open(); });
}

} // namespace shrinkwell
