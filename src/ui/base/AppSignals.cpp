/*
 * Hands requests to a section's screen through one slot per section: request() fills the slot and
 * signals, and a receiver attached to the screen empties it when the screen is shown or, if
 * already visible, on the signal.
 */
#include "ui/base/AppSignals.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace shrinkwell {

void AppSignals::showSection(SidebarSection section) { Q_EMIT sectionRequested(section); }

void AppSignals::request(SidebarSection section, SectionRequest request) {
    // Stored before the signals go out, so their slots already find it; a second request for the
    // section replaces one not yet taken.
    pending_[section] = request;
    Q_EMIT sectionRequested(section);
    Q_EMIT requestLeft(section);
}

std::optional<SectionRequest> AppSignals::takeRequest(SidebarSection section) {
    auto it = pending_.find(section);
    if (it == pending_.end()) return std::nullopt;
    SectionRequest request = it->second;
    // Erased on taking, so when a show event and requestLeft both schedule a take, the second
    // finds nothing.
    pending_.erase(it);
    return request;
}

namespace {

// Watches the screen's show events; lives as the screen's child.
class SectionRequestReceiver : public QObject {
public:
    SectionRequestReceiver(QWidget& screen, SidebarSection section, AppSignals& bus,
                           std::function<void(SectionRequest)> handle)
        : QObject(&screen), screen_(&screen), section_(section), bus_(&bus), handle_(std::move(handle)) {
        screen.installEventFilter(this);
        connect(&bus, &AppSignals::requestLeft, this, [this](SidebarSection section) {
            if (section == section_ && screen_->isVisible()) takeLater();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == screen_ && event->type() == QEvent::Show) takeLater();
        return false;
    }

private:
    void takeLater() {
        // The call runs from the event loop, so bus and visibility are checked again then; if the
        // screen was hidden meanwhile, the request stays pending for its next show.
        QTimer::singleShot(0, this, [this] {
            if (!bus_ || !screen_->isVisible()) return;
            if (auto request = bus_->takeRequest(section_)) handle_(*request);
        });
    }

    QWidget* screen_;
    SidebarSection section_;
    QPointer<AppSignals> bus_;
    std::function<void(SectionRequest)> handle_;
};

} // namespace

void receiveSectionRequests(QWidget& screen, SidebarSection section, AppSignals& bus,
                            std::function<void(SectionRequest)> handle) {
    new SectionRequestReceiver(screen, section, bus, std::move(handle));
}

} // namespace shrinkwell
