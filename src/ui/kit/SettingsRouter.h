#pragma once
// The one route to the Settings window: which tab it shows, and the request to bring it up. The
// shell connects `openRequested` to its Settings dialog; kit buttons call `open`.
#include "appmodel/settings/SettingsLinks.h"

#include <QObject>

namespace shrinkwell {

class SettingsRouter : public QObject {
    Q_OBJECT

public:
    static SettingsRouter& shared();

    SettingsTab tab() const { return tab_; }
    // Switches the tab (an open window follows `tabChanged`).
    void setTab(SettingsTab tab);
    // Asks for the Settings window on its current tab.
    void requestOpen() { Q_EMIT openRequested(); }

Q_SIGNALS:
    void tabChanged(shrinkwell::SettingsTab tab);
    void openRequested();

private:
    SettingsRouter() = default;
    SettingsTab tab_ = SettingsTab::general;
};

} // namespace shrinkwell
