/*
 * Lays out the sidebar beside a stack of screens and keeps both on the same section. Sidebar picks
 * and requests from the bus meet in setSection, which has screenFor build a screen the first time
 * its section is shown and reuse it afterwards. The lists are bound to the model only at the first
 * show, just before firstShown is emitted.
 */
#include "app/shell/MainWindow.h"

#include "app/AppSignals.h"
#include "appmodel/AppModel.h"
#include "platform/defaults/UserDefaults.h"
#include "ui/main/Sidebar.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QStackedWidget>

namespace shrinkwell {

MainWindow::MainWindow(const UiContext& context, ScreenFactory screens, std::optional<SidebarSection> launchSection,
                       QWidget* parent)
    : QMainWindow(parent), context_(context), factory_(std::move(screens)) {
    setWindowTitle(QStringLiteral("Pressbloom"));
    state_ = new WindowState(*context_.mainQueue, context_.model ? &context_.model->defaults() : nullptr, this);
    resize(defaultSize);

    auto* splitter = new QSplitter(this);
    sidebar_ = new Sidebar(context_, splitter);
    sidebar_->setMinimumWidth(180);
    sidebar_->setMaximumWidth(260);
    stack_ = new QStackedWidget(splitter);
    splitter->addWidget(sidebar_);
    splitter->addWidget(stack_);
    splitter->setStretchFactor(1, 1);
    // 200 + 1120 makes the default width of 1320; extra width goes to the stack, index 1, by the
    // stretch factor.
    splitter->setSizes({200, defaultSize.width() - 200});
    splitter->setChildrenCollapsible(false);
    splitter->setMinimumSize(minimumContentSize); // the menu bar comes on top
    setCentralWidget(splitter);

    connect(sidebar_, &Sidebar::sectionPicked, this, &MainWindow::setSection);
    if (context_.bus)
        connect(context_.bus, &AppSignals::sectionRequested, this, [this](SidebarSection section) {
            // Returns early when the section is already on screen, but the album limit below is
            // lifted even then.
            setSection(section);
            // A section chosen from outside starts without an album filter.
            if ((section == SidebarSection::photos || section == SidebarSection::videos) && context_.model)
                context_.model->selectAlbum(std::nullopt);
        });

    // Set here and not through setSection: on an empty stack the current widget and the missing
    // screen are both null, so overview would count as already shown and never be built.
    section_ = launchSection.value_or(SidebarSection::overview);
    stack_->setCurrentWidget(screenFor(section_));
    sidebar_->setSection(section_);
}

std::optional<SidebarSection> MainWindow::launchSection(const UserDefaults& launchArguments) {
    auto value = launchArguments.string("openSection");
    return value ? enumFromRaw<SidebarSection>(*value) : std::nullopt;
}

void MainWindow::setSection(SidebarSection section) {
    if (section == section_ && stack_->currentWidget() == screens_[section]) return;
    section_ = section;
    stack_->setCurrentWidget(screenFor(section));
    sidebar_->setSection(section);
    Q_EMIT sectionChanged(section);
}

QWidget* MainWindow::screen(SidebarSection section) const {
    auto it = screens_.find(section);
    return it == screens_.end() ? nullptr : it->second;
}

QWidget* MainWindow::screenFor(SidebarSection section) {
    // A reference into the map, so the assignment below fills the entry itself; std::map keeps it
    // valid even if other entries are added meanwhile.
    QWidget*& screen = screens_[section];
    if (!screen) {
        screen = factory_(section, context_, *state_);
        stack_->addWidget(screen);
    }
    return screen;
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come again after a hide; only the first one binds the lists and emits.
    if (std::exchange(shown_, true)) return;
    if (context_.model) state_->bind(*context_.model);
    Q_EMIT firstShown();
}

} // namespace shrinkwell
