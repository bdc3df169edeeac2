#pragma once
// The one Settings window: the General, Photos, Storage and Advanced tabs. It shows the tab the
// settings router holds and writes the user's pick back to it, so a settings button anywhere opens
// it on the tab it names. No tab has an Apply button: every control stores its setting at once.
#include "ui/base/UiContext.h"
#include "appmodel/settings/SettingsLinks.h"

#include <QDialog>

class QTabWidget;

namespace shrinkwell {

class SettingsWindow : public QDialog {
    Q_OBJECT

public:
    explicit SettingsWindow(const UiContext& context, QWidget* parent = nullptr);

    void showTab(SettingsTab tab);
    SettingsTab currentTab() const;
    QTabWidget* tabs() const { return tabs_; }

private:
    QTabWidget* tabs_;
};

} // namespace shrinkwell
