#pragma once
// The process-wide notifications of the UI as signals of one object, and the requests a section's
// screen takes once it is on screen.
#include "ui/base/SidebarSection.h"

#include <QObject>

#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace shrinkwell {

// What the screen of a section is asked to do after the section was shown.
enum class SectionRequest {
    addFiles,              // Local Files opens its file chooser
    confirmClearCompleted, // Completed asks whether to clear its list
};

class AppSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Every main window switches to the section.
    void showSection(SidebarSection section);
    // Shows the section and leaves the request for its screen. The screen takes it when it is shown,
    // however long building it takes, so the request is never lost to a busy start.
    void request(SidebarSection section, SectionRequest request);
    // The request left for the section, handed out once.
    std::optional<SectionRequest> takeRequest(SidebarSection section);

signals:
    void sectionRequested(shrinkwell::SidebarSection section);
    void requestLeft(shrinkwell::SidebarSection section);
    // The in-window viewer stepped through finished copies and shows this one (its item key): the
    // Completed list selects its job.
    void resultRevealed(const QString& itemKey);

private:
    std::map<SidebarSection, SectionRequest> pending_;
};

// Calls `handle` with each request left for the section once `screen` is on screen: after it is
// shown, or at once when it already is. `handle` runs after the current event, so a dialog it opens
// never runs inside a show event.
void receiveSectionRequests(QWidget& screen, SidebarSection section, AppSignals& bus,
                            std::function<void(SectionRequest)> handle);

} // namespace shrinkwell
