/*
 * Puts one preview into a window: a toolbar that steps through the list, the stage, and a sidebar
 * with header, quality list and queue footer. The window owns the controller, and its parts read
 * the same session, so a button acts on the session and the resulting signals redraw the window. A
 * new item goes through rebuildHeader() and refresh(), other changes through refresh() alone,
 * which ends in refreshFooter(). Closing the window leads to shutDown(), which takes effect once
 * until showSource() arms it again.
 */
#include "ui/preview/PreviewWindow.h"

#include "ui/base/UiContext.h"
#include "ui/base/WindowRegistry.h"
#include "appmodel/AppModel.h"
#include "appmodel/jobs/JobsModel.h"
#include "appmodel/preview/PreviewWindowTexts.h"
#include "model/media/Format.h"
#include "model/settings/OriginalsHandling.h"
#include "ui/collection/ThumbnailService.h"
#include "ui/inspector/PhotoTagBadge.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/ConsequenceNote.h"
#include "ui/kit/FileActions.h"
#include "ui/kit/Figures.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/ProminentButton.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"
#include "ui/kit/WindowCloseObserver.h"
#include "ui/kit/WheelGuard.h"
#include "ui/preview/PreviewHost.h"
#include "ui/preview/PreviewKeyFilter.h"
#include "ui/preview/PreviewQualityList.h"
#include "ui/preview/PreviewStage.h"

#include <QAction>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

QFrame* line(Qt::Orientation orientation, QWidget* parent) {
    auto* divider = new QFrame(parent);
    divider->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    return divider;
}

QLabel* secondary(QWidget* parent) {
    auto* label = new QLabel(parent);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, labelColor(p, LabelTier::secondary));
    label->setPalette(p);
    label->setWordWrap(true);
    return label;
}

// Empties a layout with what it holds. A nested layout is its own item: it is deleted once, after
// what it holds.
void emptyLayout(QLayout* layout) {
    // takeAt(0) hands over the item and returns null once the layout is empty. A spacer has no
    // widget, and deleting that null pointer does nothing. Widgets are deleted at once, so the old
    // header is gone before the new one is built.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* inner = item->layout()) emptyLayout(inner);
        else delete item->widget();
        delete item;
    }
}

} // namespace

PreviewWindow::PreviewWindow(const UiContext& context, const MediaSource& source, QWidget* parent)
    : PreviewWindow(context, PreviewHost::makeController(context, source), parent) {}

// Takes over the controller and builds the window around it. The order at the end matters: watches
// first, then the first header and footer, and only then load(), so that what loading changes
// reaches the handlers. mainQueue is dereferenced here and must be set; windows, jobs and model
// are checked for null.
PreviewWindow::PreviewWindow(const UiContext& context, std::unique_ptr<PreviewController> controller, QWidget* parent)
    : QWidget(parent), context_(context), controller_(std::move(controller)) {
    PreviewController& c = *controller_;
    c.configure(context.model, [this](const MediaSource& shown) {
        // The window now stands for the item it steps to: opening that item again raises it.
        if (context_.windows) context_.windows->previews.rekey(this, shown);
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    toolbar_ = new QToolBar(this);
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    previous_ = toolbar_->addAction(Symbols::icon(QStringLiteral("chevron.left"), palette(), LabelTier::primary), tr("Previous"));
    previous_->setToolTip(tr("Previous in the list (\u2190)"));
    next_ = toolbar_->addAction(Symbols::icon(QStringLiteral("chevron.right"), palette(), LabelTier::primary), tr("Next"));
    next_->setToolTip(tr("Next in the list (\u2192)"));
    auto* spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    reveal_ = toolbar_->addAction(Symbols::icon(QStringLiteral("folder"), palette(), LabelTier::primary),
                                  tr("Show in File Manager"));
    openFile_ = toolbar_->addAction(Symbols::icon(QStringLiteral("arrow.up.forward.app"), palette(), LabelTier::primary),
                                    tr("Open with Default App"));
    openFile_->setToolTip(tr("Open with the default application"));
    // The toolbar's handlers ask the session for its current source when triggered, so they keep
    // working after the window has stepped to another item.
    connect(previous_, &QAction::triggered, this, [this] { controller_->session().step(-1); });
    connect(next_, &QAction::triggered, this, [this] { controller_->session().step(+1); });
    connect(reveal_, &QAction::triggered, this, [this] { FileActions::reveal(qs(controller_->session().current().value)); });
    connect(openFile_, &QAction::triggered, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(qs(controller_->session().current().value)));
    });
    outer->addWidget(toolbar_);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    outer->addLayout(row, 1);
    stage_ = new PreviewStage(c, *context.mainQueue, context.thumbnails,
                              PreviewStage::Host::window, this);
    stage_->onDoubleClick = [this] { window()->close(); };
    row->addWidget(stage_, 1);
    row->addWidget(line(Qt::Vertical, this));

    auto* sidebar = new QWidget(this);
    sidebar->setFixedWidth(320);
    auto* sideColumn = new QVBoxLayout(sidebar);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(0);
    // Shares the column with the scroll area at equal stretch. rebuildHeader() shows one or the
    // other, so whichever is visible has the space to itself.
    progress_ = new Spinner(sidebar);
    sideColumn->addWidget(progress_, 1, Qt::AlignCenter);
    auto* scroll = new QScrollArea(sidebar);
    scroll->setWidgetResizable(true);
    WheelGuard::install(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    sidebarContent_ = new QWidget(scroll);
    auto* content = new QVBoxLayout(sidebarContent_);
    content->setContentsMargins(16, 16, 16, 16);
    content->setSpacing(16);
    header_ = new QVBoxLayout;
    header_->setSpacing(6);
    content->addLayout(header_);
    qualityDivider_ = line(Qt::Horizontal, sidebarContent_);
    content->addWidget(qualityDivider_);
    quality_ = new PreviewQualityList(c, tr("Quality"), PreviewQualityList::CompareButton::shown, sidebarContent_);
    quality_->openComparison = [this](const ComparisonRequest& request) {
        if (context_.windows) context_.windows->comparisons.open(request);
    };
    content->addWidget(quality_);
    content->addStretch(1);
    scroll->setWidget(sidebarContent_);
    sideColumn->addWidget(scroll, 1);
    footer_ = new QWidget(sidebar);
    auto* footerColumn = new QVBoxLayout(footer_);
    footerColumn->setContentsMargins(16, 16, 16, 16);
    footerColumn->setSpacing(8);
    footerColumn->addWidget(line(Qt::Horizontal, footer_));
    queueButton_ = new ProminentButton(QString(), footer_);
    queueButton_->setDefault(false);
    queueButton_->setMinimumHeight(32);
    footerColumn->addWidget(queueButton_);
    footerLabel_ = new SymbolLabel(footer_);
    footerLabel_->setWordWrap(true);
    footerColumn->addWidget(footerLabel_);
    notice_ = new SymbolLabel(footer_);
    footerColumn->addWidget(notice_);
    sideColumn->addWidget(footer_);
    connect(queueButton_, &QPushButton::clicked, this, [this] { controller_->session().addToQueue(); });
    row->addWidget(sidebar);

    keys_ = new PreviewKeyFilter(this, c.keyRouter([this] { close(); }));
    new WindowCloseObserver(this, [this] { shutDown(); });

    PreviewSession& session = c.session();
    auto again = [this] { refresh(); };
    // Of these signals only itemChanged rebuilds the header. The others leave its widgets standing
    // and update the title, buttons and footer.
    watches_.push_back(session.itemChanged.connect([this] {
        rebuildHeader();
        refresh();
    }));
    watches_.push_back(session.currentChanged.connect(again));
    watches_.push_back(session.noticeChanged.connect(again));
    watches_.push_back(session.photoQualityChanged.connect(again));
    watches_.push_back(c.variants().changed.connect(again));
    if (context.jobs) watches_.push_back(context.jobs->jobsChanged.connect([this](const JobListChange& change) {
        // Progress changes nothing here; a job added or finished changes the footer and may change the list.
        if (JobsModel::altersFigures(change)) refresh();
    }));
    if (context.model) {
        // A quality picked here (a digit or a row) is the item's override in the model.
        watches_.push_back(context.model->enqueuer().videoQualitiesChanged.connect(again));
        // The list that opened the window may gain or lose rows: Previous and Next follow.
        watches_.push_back(context.model->videoList().filteredVideoItemsChanged.connect(again));
        watches_.push_back(context.model->photoList().filteredPhotoItemsChanged.connect(again));
    }
    rebuildHeader();
    refresh();
    c.load();
    stage_->setFocus();
}

// Closes the controller, then cuts the watches so that no signal reaches a dying window, then
// deletes the key filter and child widgets by hand. Left to QWidget, the children would go only
// after the members, controller_ included, while the stage and the quality list hold references to
// that controller.
PreviewWindow::~PreviewWindow() {
    shutDown();
    watches_.clear();
    // The views watch the controller: they go before it does.
    delete keys_;
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// window()->close() is QWidget's close and not this one: it is called through a QWidget pointer
// and is not virtual there, so it does not come back here even when this widget is the window
// itself.
void PreviewWindow::close() {
    // Leaving zoom comes first; a second press closes.
    PreviewZoomModel& zoom = controller_->zoom();
    if (zoom.mode() != PreviewZoomModel::Mode::fit) zoom.toggle(zoom.mode());
    else window()->close();
}

// Closing and destroying the window both lead here. std::exchange sets the flag and lets only the
// first call through, until showSource() clears it.
void PreviewWindow::shutDown() {
    if (std::exchange(shutDown_, true)) return;
    controller_->close();
}

// Puts another source into an existing window. The flag is cleared so that a later close shuts the
// controller down again after this reopening.
void PreviewWindow::showSource(const MediaSource& source) {
    shutDown_ = false;
    controller_->show(source, std::nullopt);
}

// Throws the header away and builds it for the current item. Without an item it stops after
// switching the sidebar to the spinner. Name, date and summary come first, then tags or risks,
// depending on the item.
void PreviewWindow::rebuildHeader() {
    emptyLayout(header_);
    const auto& item = controller_->session().item();
    progress_->setVisible(!item);
    // setWidget() put the content inside the scroll area's viewport, so the first parent is the
    // viewport and the second the scroll area itself. Hiding the latter takes its scroll bars with
    // it.
    sidebarContent_->parentWidget()->parentWidget()->setVisible(item.has_value());
    if (!item) return;
    const bool image = controller_->isImage();
    auto* titleRow = new QHBoxLayout;
    // An item without a filename is named by the last part of its source path: /a/b/clip.mov gives
    // clip.mov. The window title follows the same rule.
    auto* name = new QLabel(qs(item->filename.empty() ? std::filesystem::path(item->source.value).filename().string()
                                                      : item->filename),
                            sidebarContent_);
    name->setFont(Typography::font(TextStyle::headline, QFont::DemiBold));
    name->setWordWrap(true);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titleRow->addWidget(name, 1);
    titleRow->addSpacing(4);
    titleRow->addWidget(new InfoButton(qs(PreviewWindowTexts::details(*item, image)), {}, {}, sidebarContent_), 0, Qt::AlignTop);
    header_->addLayout(titleRow);
    auto* date = secondary(sidebarContent_);
    date->setText(qs(Format::abbreviatedDateTime(item->creationDate)));
    header_->addWidget(date);
    auto* summary = secondary(sidebarContent_);
    summary->setFont(Figures::font(font()));
    summary->setText(qs(PreviewWindowTexts::summary(*item, image)));
    header_->addWidget(summary);
    AppModel* model = context_.model;
    // Tags depend on the settings, so a photo gets badges only with a model present. Any other
    // item, a photo without a model included, gets a note for each of its risks.
    if (item->photo && model) {
        const auto tags = item->photo->tags(model->settings().includePNG(), model->settings().includeRAW());
        if (!tags.empty()) {
            auto* badges = new QHBoxLayout;
            badges->setSpacing(6);
            const auto originals = OriginalsHandling::of(model->settings());
            for (PhotoTag tag : tags)
                badges->addWidget(new PhotoTagBadge(tag, qs(badge(tag, *item->photo)), qs(help(tag, *item->photo, originals)),
                                                    sidebarContent_));
            badges->addStretch(1);
            header_->addLayout(badges);
        }
    } else {
        for (const auto& risk : item->risks) {
            auto* note = new ConsequenceNote(sidebarContent_);
            note->setRisk(risk);
            header_->addWidget(note);
        }
    }
    // For an item of the video kind that the controller treats as an image, the quality list is
    // hidden together with its divider, so no stray line is left.
    const bool noQuality = item->kind == MediaKind::video && image;
    qualityDivider_->setVisible(!noQuality);
    quality_->setVisible(!noQuality);
}

// Brings the parts that outlive an item in line with the session: title, toolbar and footer. It
// creates no widgets and copes with a missing item, so it can answer many different signals.
void PreviewWindow::refresh() {
    PreviewSession& session = controller_->session();
    const auto& item = session.item();
    QString title = item ? qs(item->filename.empty() ? std::filesystem::path(item->source.value).filename().string()
                                                     : item->filename)
                         : tr("Preview");
    const std::string place = controller_->place();
    if (!place.empty()) title += QStringLiteral(" \u2014 ") + qs(place);
    window()->setWindowTitle(title);
    // The navigator is asked with the same offsets that the buttons pass to step(), so a button is
    // enabled only when there is a neighbour on that side.
    const std::string key = session.current().itemKey();
    previous_->setEnabled(session.navigator().hasNeighbour(key, -1));
    next_->setEnabled(session.navigator().hasNeighbour(key, +1));
    // Both actions treat the source's value as a file path, so they are offered only for the file
    // kind.
    const bool file = session.current().kind == MediaSource::Kind::file;
    reveal_->setVisible(file);
    openFile_->setVisible(file);
    refreshFooter();
}

// Shows the queue button or one line about the item's state. The footer needs an item and a model.
// A video has it unless it is treated as an image; a photo needs a status or must be compressible,
// so one with neither gets no footer at all.
void PreviewWindow::refreshFooter() {
    PreviewSession& session = controller_->session();
    const auto& item = session.item();
    using Case = StatusLabelKind::Case;
    const StatusLabelKind status = session.status();
    bool shows = false;
    if (item && context_.model) {
        if (item->kind == MediaKind::video) shows = !controller_->isImage();
        else shows = status.value != Case::none || !context_.model->photoList().compressiblePhotos({*item}).empty();
    }
    footer_->setVisible(shows);
    if (!shows) return;
    // Both start hidden and the switch brings back at most one of them. A status that falls to the
    // default case shows neither.
    queueButton_->hide();
    footerLabel_->hide();
    // Each state reads at a glance by its symbol and colour too.
    auto say = [this](const QString& text, const QString& symbol, Ink ink) {
        footerLabel_->set(symbol, ink, text, ink);
        footerLabel_->show();
    };
    const Ink quiet = LabelTier::secondary;
    const bool again = status.value == Case::done || status.value == Case::processedEarlier;
    switch (status.value) {
    case Case::none: queueButton_->show(); break;
    case Case::encoding: say(tr("Compressing now"), QStringLiteral("clock"), quiet); break;
    case Case::queued: say(tr("In the queue"), QStringLiteral("clock"), quiet); break;
    case Case::done:
    case Case::processedEarlier:
        // A finished item offers the button again when the session allows queuing; otherwise the
        // line tells how it finished. An empty JobsView is passed when there is no jobs model.
        if (session.canQueue()) queueButton_->show();
        else
            say(qs(PreviewWindowTexts::finishedText(*item, status, context_.jobs ? JobsView(context_.jobs->jobs()) : JobsView())),
                QStringLiteral("checkmark.circle.fill"), SystemColor::green);
        break;
    case Case::failed: say(tr("Failed \u2014 see Failed"), QStringLiteral("xmark.octagon.fill"), SystemColor::red); break;
    case Case::skipped: say(tr("No new copy \u2014 see Kept As Is"), QStringLiteral("minus.circle"), quiet); break;
    default: break;
    }
    const QString choice = qs(session.queueChoiceTitle().value_or(""));
    // NativeText writes the shortcut the way the platform does, such as Ctrl+Return. It is only
    // printed here, in the button's text and tooltip; this method does not bind the key.
    const QString keys = QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText);
    queueButton_->setText((again ? tr("Compress Again") : tr("Add to Queue")) + QStringLiteral(" \u00b7 ") + choice +
                          QStringLiteral("    ") + keys);
    queueButton_->setIcon(Symbols::icon(again ? QStringLiteral("arrow.clockwise") : QStringLiteral("plus"),
                                        session.canQueue() ? palette().color(QPalette::HighlightedText)
                                                           : labelColor(palette(), LabelTier::tertiary)));
    queueButton_->setEnabled(session.canQueue());
    queueButton_->setToolTip(session.canQueue() ? tr("Compress with %1 (%2)").arg(choice, keys)
                                                : tr("Nothing to add: this one is kept as is"));
    const auto& notice = session.notice();
    // A missing notice hides the label and also replaces its old text with an empty one.
    notice_->setVisible(notice.has_value());
    notice_->set(QStringLiteral("checkmark.circle.fill"), LabelTier::secondary, notice ? qs(*notice) : QString(),
                 LabelTier::secondary);
}

// Returns what the footer says, whichever widget says it. isHidden() looks at each widget's own
// flag, so this works before the window is on screen, when isVisible() would still be false.
QString PreviewWindow::footerText() const {
    if (footer_->isHidden()) return {};
    return queueButton_->isHidden() ? footerLabel_->text() : queueButton_->text();
}

QString PreviewWindow::noticeText() const { return notice_->isHidden() ? QString() : notice_->text(); }

} // namespace shrinkwell
