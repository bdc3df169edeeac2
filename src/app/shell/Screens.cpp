/*
 * Maps each section to the widget that shows it and, where there is one, to its inspector, and
 * gives the secondary windows their factories. The job sections share their classes: completed,
 * keptAsIs and failed differ only in the scope handed to JobListScreen. Screens and inspectors
 * that take the WindowState work on the same object, which is how the two sides of a window can
 * follow one selection.
 */
#include "app/shell/Screens.h"

#include "app/WindowRegistry.h"
#include "app/shell/SectionPlaceholder.h"
#include "ui/inspector/SelectionInspector.h"
#include "ui/jobs/JobInspector.h"
#include "ui/jobs/JobListScreen.h"
#include "ui/jobs/QueueScreen.h"
#include "ui/jobs/StatisticsScreen.h"

#include <QLabel>

namespace shrinkwell {

namespace {

// Stands in for a secondary window's screen until that screen is built.
QWidget* placeholderWindow(const QString& text) {
    // Made without a parent, so whoever receives the label has to take ownership of it.
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumSize(480, 320);
    return label;
}

} // namespace

// A section that breaks out of the switch gets the placeholder, so the result is a new widget for
// every section. It has no parent yet; MainWindow hands it to its stack, which then owns it.
QWidget* makeSectionScreen(SidebarSection section, const UiContext& context, WindowState& window) {
    switch (section) {
    case SidebarSection::overview:
        break;
    case SidebarSection::photos:
        break;
    case SidebarSection::videos:
        break;
    case SidebarSection::localFiles:
        break;
    case SidebarSection::queue:
        return new QueueScreen(context, window);
    case SidebarSection::completed:
        return new JobListScreen(JobListScreen::Scope::completed, context, window);
    case SidebarSection::keptAsIs:
        return new JobListScreen(JobListScreen::Scope::keptAsIs, context, window);
    case SidebarSection::failed:
        return new JobListScreen(JobListScreen::Scope::failed, context, window);
    case SidebarSection::statistics:
        return new StatisticsScreen(context);
    }
    (void)window;
    return makeSectionPlaceholder(section, context);
}

// Null means that the section has no inspector, so callers must test for it. The first group holds
// the same three sections for which WindowState::listOf returns a list.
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
        return new JobInspector(section, context, window);
    case SidebarSection::overview:
    case SidebarSection::statistics:
        break;
    }
    return nullptr;
}

void registerWindowFactories(WindowRegistry& windows, const UiContext& context) {
    (void)context;
    // These factories capture nothing, so they may run long after the context passed in here is
    // gone.
    windows.previews.setFactory(
        [](const MediaSource& source) { return placeholderWindow(QString::fromStdString(source.value)); });
    windows.comparisons.setFactory([](const ComparisonRequest& request) {
        return placeholderWindow(QString::fromStdString(request.source.value));
    });
    windows.originalsLayout.setFactory([] { return placeholderWindow(QObject::tr("Originals Folder Layout")); });
    windows.settings.setFactory([] { return placeholderWindow(QObject::tr("Preferences")); });
}

} // namespace shrinkwell
