#include "ui/jobs/QueueScreen.h"

#include "ui/base/AppSignals.h"
#include "appmodel/jobs/JobsModel.h"
#include "appmodel/jobs/QueueTexts.h"
#include "ui/jobs/EmptyState.h"
#include "ui/jobs/JobListSource.h"
#include "ui/jobs/JobTableModel.h"
#include "ui/jobs/JobTableView.h"
#include "ui/jobs/QueueHeader.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace shrinkwell {

QueueScreen::QueueScreen(const UiContext& context, WindowState& window, ThumbnailSource* thumbnails, QWidget* parent)
    : QWidget(parent), context_(context), window_(window), commands_(context, this, &window.viewer()),
      source_(new JobListSource(*context.jobs, JobListSource::Scope::queue, this)),
      model_(new JobTableModel(*source_, this)), header_(new QueueHeader(context)),
      table_(new JobTableView(*model_, commands_, thumbnails)),
      empty_(new EmptyState(tr("Nothing in the Queue"), "tray",
                            tr("Select photos or videos in Photos or Local Files and click Add to Queue."))),
      reading_(new EmptyState(tr("Reading the Queue"), "clock",
                              tr("The waiting jobs are being read from the queue's file and appear here in a moment."))),
      stack_(new QStackedLayout) {
    // The queue file's banner stays above the empty state too: a file kept aside leaves the list empty.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(header_->banner());
    outer->addLayout(stack_, 1);
    empty_->addButton(tr("Go to Photos"), [this] {
        if (context_.bus) context_.bus->showSection(SidebarSection::photos);
    });
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    column->addWidget(table_, 1);
    stack_->addWidget(empty_);
    stack_->addWidget(list);
    stack_->addWidget(reading_);

    table_->setSelection(window_.selection(SidebarSection::queue));
    connect(table_, &JobTableView::selectionChanged, this,
            [this](const std::set<std::string>& ids) { window_.setSelection(SidebarSection::queue, ids); });
    connect(&window_, &WindowState::selectionChanged, this, [this](SidebarSection section) {
        if (section == SidebarSection::queue) table_->setSelection(window_.selection(section));
    });
    connect(source_, &CollectionDataSource::rowsRearranged, this, [this] { listChanged(); });
    connect(source_, &CollectionDataSource::rowsAppended, this, [this] { listChanged(); });
    connect(source_, &CollectionDataSource::rowStepped, this, [this] { listChanged(); });
    connections_.push_back(context.jobs->stateChanged.connect([this] { listChanged(); }));
    connections_.push_back(context.jobs->jobsChanged.connect([this](const JobListChange&) { publishSubtitle(); }));
    window_.setTitle(SidebarSection::queue, tr("Queue"), subtitle_);
    // A long queue file takes a while to read: until its jobs are in, an empty list says nothing true.
    if (context.jobs->isLoading())
        context.jobs->whenLoaded([screen = QPointer<QueueScreen>(this)] {
            if (!screen) return;
            screen->listChanged();
            screen->focusOfferedStart(); // the jobs of a restart arrive after the window was shown
        });
    listChanged();
}

QueueScreen::~QueueScreen() = default;

bool QueueScreen::showsEmptyState() const { return stack_->currentWidget() == empty_; }

bool QueueScreen::showsReading() const { return stack_->currentWidget() == reading_; }

QString QueueScreen::subtitle() const {
    return QString::fromStdString(QueueTexts::subtitle(context_.jobs->state()));
}

void QueueScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return; // the window restored: the focus stays where it was
    // Later in the turn, after the window handed the focus to the section's list.
    QMetaObject::invokeMethod(this, [this] { focusOfferedStart(); }, Qt::QueuedConnection);
}

void QueueScreen::keyPressEvent(QKeyEvent* event) {
    // As in a dialog, an Enter the focused control leaves goes to the button framed as the default.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && offersStart()) {
        if (!event->isAutoRepeat()) header_->startButton()->click();
        return event->accept();
    }
    QWidget::keyPressEvent(event);
}

bool QueueScreen::offersStart() const {
    const QPushButton* start = header_->startButton();
    return start->isVisible() && start->isEnabled() && start->isDefault();
}

void QueueScreen::focusOfferedStart() {
    header_->refresh(); // it reads the queue once a turn: Start shows what the queue says now
    if (isVisible() && offersStart()) header_->startButton()->setFocus(Qt::OtherFocusReason);
}

void QueueScreen::listChanged() {
    if (source_->count() > 0) stack_->setCurrentWidget(stack_->widget(1));
    else stack_->setCurrentWidget(context_.jobs->isLoading() ? reading_ : empty_);
    publishSubtitle();
}

void QueueScreen::publishSubtitle() {
    const QString now = subtitle();
    if (now == subtitle_) return;
    window_.setTitle(SidebarSection::queue, tr("Queue"), now);
    Q_EMIT subtitleChanged(subtitle_ = now);
}

} // namespace shrinkwell
