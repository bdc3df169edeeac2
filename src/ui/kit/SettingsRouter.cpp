/*
 * Keeps the current settings tab in one shared object and announces its changes.
 */
#include "ui/kit/SettingsRouter.h"

namespace shrinkwell {

SettingsRouter& SettingsRouter::shared() {
    // Never deleted, so it stays valid while other statics are destroyed at exit.
    static SettingsRouter* router = new SettingsRouter;
    return *router;
}

void SettingsRouter::setTab(SettingsTab tab) {
    if (tab == tab_)
        return;
    tab_ = tab;
    Q_EMIT tabChanged(tab);
}

} // namespace shrinkwell
