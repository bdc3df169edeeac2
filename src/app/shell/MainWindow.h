#pragma once
// The one main window: a sidebar of the nine sections beside the screen of the chosen one. It only
// puts the screens together; each screen is built by the factory it is given.
#include "app/SidebarSection.h"
#include "app/UiContext.h"
#include "app/WindowState.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <optional>

class QStackedWidget;

namespace shrinkwell {

class Sidebar;
class UserDefaults;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget*(SidebarSection, const UiContext&, WindowState&)>;

    static constexpr QSize defaultSize{1320, 800};
    static constexpr QSize minimumContentSize{960, 560};

    // The section the "openSection" launch argument names; none for any other value.
    static std::optional<SidebarSection> launchSection(const UserDefaults& launchArguments);

    // `launchSection`: the "openSection" launch argument when it names a section. `context` must
    // carry the main queue.
    MainWindow(const UiContext& context, ScreenFactory screens, std::optional<SidebarSection> launchSection,
               QWidget* parent = nullptr);

    SidebarSection section() const { return section_; }
    WindowState& state() { return *state_; }
    void setSection(SidebarSection section);
    // The section's screen, built when first shown.
    QWidget* screen(SidebarSection section) const;

signals:
    // Once, when the window is first shown: the model can be connected.
    void firstShown();
    void sectionChanged(shrinkwell::SidebarSection section);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* screenFor(SidebarSection section);

    UiContext context_;
    ScreenFactory factory_;
    SidebarSection section_ = SidebarSection::overview;
    WindowState* state_ = nullptr;
    Sidebar* sidebar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::map<SidebarSection, QWidget*> screens_;
    bool shown_ = false;
};

} // namespace shrinkwell
