#pragma once
// The main window: a sidebar of the nine sections, the detail area with the chosen section's screen
// (the in-window viewer laid over it while open) and the inspector column for the selection. It only
// puts the screens together and keeps the section, the inspector switch and the library kind in step;
// each screen and inspector is built by the factory it is given.
#include "ui/base/SidebarSection.h"
#include "ui/base/UiContext.h"
#include "ui/base/WindowState.h"
#include "runtime/Signal.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QSplitter;
class QStackedWidget;
class QToolBar;

namespace shrinkwell {

class Sidebar;
class UserDefaults;
class WindowSettings;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Builds a section's screen, or its inspector column's content (none: the column stays empty).
    using ScreenFactory = std::function<QWidget*(SidebarSection, const UiContext&, WindowState&)>;

    static constexpr QSize defaultSize{1320, 800};
    static constexpr QSize minimumContentSize{960, 560};
    static constexpr int inspectorWidth = 340;

    // The section the "openSection" launch argument names; none for any other value.
    static std::optional<SidebarSection> launchSection(const UserDefaults& launchArguments);

    // `launchSection`: the "openSection" launch argument when it names a section; else the section
    // kept for this window, else the overview. `context` must carry the main queue. With a model,
    // the section and the inspector switch are kept in "windows.ini" of the storage folder.
    MainWindow(const UiContext& context, ScreenFactory screens, ScreenFactory inspectors,
               std::optional<SidebarSection> launchSection, QWidget* parent = nullptr);
    MainWindow(const UiContext& context, ScreenFactory screens, std::optional<SidebarSection> launchSection,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    SidebarSection section() const { return section_; }
    WindowState& state() { return *state_; }
    void setSection(SidebarSection section);
    // The section's screen, built when first shown.
    QWidget* screen(SidebarSection section) const;

    // The inspector column is shown: the user's switch, on a section that has one.
    bool isInspectorColumnShown() const;
    // The current section has an inspector column (the overview and the statistics have none).
    bool hasInspectorColumn() const;
    // Flips the user's switch; dropped on the overview and statistics, which never show the column.
    void setInspectorShown(bool shown);
    bool isSidebarShown() const;
    void setSidebarShown(bool shown);

    QAction* sidebarAction() const { return sidebarAction_; }
    QAction* backAction() const { return backAction_; }
    QAction* inspectorAction() const { return inspectorAction_; }
    // The confirmation of the pending photo run while it is shown.
    QMessageBox* photoRunDialog() const { return photoRunDialog_; }

signals:
    // Once, when the window is first shown: the model can be connected.
    void firstShown();
    void sectionChanged(shrinkwell::SidebarSection section);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void buildDetailArea(QSplitter* splitter);
    void followModel();
    QWidget* screenFor(SidebarSection section);
    QWidget* inspectorFor(SidebarSection section);
    void syncLibraryKind();
    void alignSectionWithLibraryKind();
    void refreshInspectorColumn();
    void refreshToolbar();
    void refreshChrome();
    void viewerOpened(bool open);
    void closeViewerOnListChanges();
    void focusMainList();
    void refreshPhotoRunDialog();
    void answerPhotoRun(const std::string& id, bool confirmed);
    void store(const char* key, const QVariant& value);

    UiContext context_;
    ScreenFactory factory_;
    ScreenFactory inspectors_;
    SidebarSection section_ = SidebarSection::overview;
    WindowState* state_ = nullptr;
    std::unique_ptr<WindowSettings> stored_;
    Sidebar* sidebar_ = nullptr;
    QStackedWidget* detail_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* stageHost_ = nullptr;
    QStackedWidget* inspectorColumn_ = nullptr;
    QAction* sidebarAction_ = nullptr;
    QAction* backAction_ = nullptr;
    QAction* inspectorAction_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QAction* screenItemsEnd_ = nullptr; // the screen's items go before it
    QList<QPointer<QAction>> screenItems_; // a screen may delete its items
    std::map<SidebarSection, QWidget*> screens_;
    std::map<SidebarSection, QWidget*> inspectorPages_;
    QPointer<QMessageBox> photoRunDialog_;
    std::string photoRunDialogID_;
    std::optional<std::string> albumID_;
    std::string listIdentity_;
    std::vector<std::string> searches_;
    bool shown_ = false;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
