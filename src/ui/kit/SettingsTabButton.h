#pragma once
// A link-style button that opens the Settings window on one tab ("Storage Settings…"), and the
// explanatory text that grows one such button for each tab it mentions.
#include "appmodel/settings/SettingsLinks.h"

#include <QToolButton>
#include <QWidget>

#include <functional>

namespace shrinkwell {

class SettingsTabButton : public QToolButton {
    Q_OBJECT

public:
    // `onOpen` runs after the tab is chosen and before the window is asked for (a popover closes).
    SettingsTabButton(SettingsTab tab, std::function<void()> onOpen = {}, QWidget* parent = nullptr);
    SettingsTab tab() const { return tab_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshLook();
    SettingsTab tab_;
    bool refreshing_ = false;
};

// A help text, wrapped, with a SettingsTabButton below it for each tab it mentions (first mention
// first). The mentions stay in the text.
class ExplainedText : public QWidget {
    Q_OBJECT

public:
    explicit ExplainedText(const QString& text, QWidget* parent = nullptr);
};

// The buttons for the tabs a text mentions, each running `onOpen` before the window opens.
QList<SettingsTabButton*> settingsButtonsFor(const QString& text, const std::function<void()>& onOpen = {});

} // namespace shrinkwell
