/*
 * Runs the screen for files added from disk: a toolbar above a stack that shows either an
 * invitation to drop files or the list with its summary and status bars. Files come in by drop, by
 * the chooser or by a request on the bus, and all of them pass through addPaths() to the local
 * library. The library's signals, the layout setting and the viewer lead back to refresh(), which
 * picks the page and sets what is visible or enabled. Without a model there is no library, and the
 * screen stays on the invitation.
 */
#include "ui/browser/LocalFilesView.h"

#include "appmodel/browser/BrowserViewSettings.h"
#include "ui/base/AppSignals.h"
#include "ui/base/WindowState.h"
#include "appmodel/AppModel.h"
#include "appmodel/browser/BrowserFacts.h"
#include "lists/LocalLibrary.h"
#include "lists/MediaListModel.h"
#include "ui/browser/BrowserStatusBar.h"
#include "ui/browser/BrowserSummaryBar.h"
#include "ui/browser/ListSearchField.h"
#include "ui/browser/MediaListView.h"
#include "ui/browser/TileZoomButtons.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "model/media/Format.h"
#include "ui/kit/FileActions.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"
#include "ui/main/ToolchainBanner.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace shrinkwell {

namespace {

// The empty list's invitation, framed by a dashed outline.
class DropInvitation : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(labelColor(palette(), LabelTier::tertiary), 1.5);
        // With a pen 1.5 wide, 7 / 1.5 units make dashes 7 long, and 6 / 1.5 units make gaps of 6.
        pen.setDashPattern({7 / 1.5, 6 / 1.5}); // in units of the pen width
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(20, 20, -20, -20), 16, 16);
    }
};

// The accent outline over the whole screen while a drag it accepts hovers.
class DropHighlight : public QWidget {
public:
    // The overlay covers the whole screen, so mouse events have to pass through to the widgets
    // under it.
    explicit DropHighlight(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Brand::accent(palette()), 3));
        // Drawn inside the inset shape: half the pen width further in.
        painter.drawRoundedRect(QRectF(rect()).adjusted(5.5, 5.5, -5.5, -5.5), 10, 10);
    }
};

// Collects the non-empty local paths of a drag and skips web addresses. An empty result, also for
// null data or data without URLs, tells the drag and drop handlers that there is nothing to take.
QStringList localPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths << url.toLocalFile();
    return paths;
}

} // namespace

// The window must have a list for the local files section, since the pointer is dereferenced here.
// The pages are built before paintIcons() and refresh() run, because both use widgets that the
// build methods create.
LocalFilesView::LocalFilesView(const UiContext& context, WindowState& window, QWidget* parent)
    : QWidget(parent), context_(context), window_(window), list_(*window.listOf(SidebarSection::localFiles)),
      local_(context.model ? &context.model->localLibrary() : nullptr),
      settings_(BrowserViewSettings::of(context.model ? &context.model->settings().store() : nullptr)),
      chooser_([](QWidget* parent) { return FileActions::chooseVideos(parent); }) {
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());
    stack_ = new QStackedWidget(this);
    // The order fixes the page numbers: 0 is the invitation and 1 the list, as refresh() and
    // isEmptyStateShown() expect.
    stack_->addWidget(buildEmptyState());
    stack_->addWidget(buildListPage());
    column->addWidget(stack_, 1);
    highlight_ = new DropHighlight(this);
    highlight_->hide();
    paintIcons();

    if (local_) {
        watches_.push_back(local_->filesChanged.connect([this] { refresh(); }));
        watches_.push_back(local_->probingCountChanged.connect([this] { refresh(); }));
        watches_.push_back(local_->refused.connect([this](const std::vector<std::string>& sentences) {
            // A drop of many photos names the first few.
            constexpr std::size_t shown = 5;
            QStringList lines;
            // Seven refusals give five sentences and "2 more files were not added."; six give five
            // and the singular line; five or fewer give no extra line.
            for (std::size_t i = 0; i < std::min(sentences.size(), shown); ++i) lines << QString::fromStdString(sentences[i]);
            if (const std::size_t more = sentences.size() > shown ? sentences.size() - shown : 0; more == 1)
                lines << tr("1 more file was not added.");
            else if (more > 1)
                lines << tr("%1 more files were not added.").arg(more);
            if (alert) alert(lines.join('\n'));
        }));
    }
    watches_.push_back(settings_.layoutChanged.connect([this](const std::string& key) {
        if (key == BrowserViewSettings::localLayoutKey) refresh();
    }));
    // An open viewer disables the zoom buttons, so opening and closing it both need a refresh.
    connect(&window_.viewer(), &ViewerModel::openChanged, this, &LocalFilesView::refresh);
    if (context_.bus)
        receiveSectionRequests(*this, SidebarSection::localFiles, *context_.bus, [this](SectionRequest request) {
            if (request == SectionRequest::addFiles) addFiles();
        });
    // Assigned after the `refused` handler is connected, which works because the handler looks up
    // `alert` when it fires. open() returns at once, so the signal's sender is not held up until
    // the user answers, and WA_DeleteOnClose frees the box that nobody keeps a pointer to.
    alert = [this](const QString& text) {
        auto* box = new QMessageBox(QMessageBox::Information, tr("Not Added"), tr("Not Added"), QMessageBox::Ok, this);
        box->setInformativeText(text);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    refresh();
}

LocalFilesView::~LocalFilesView() = default;

QWidget* LocalFilesView::buildToolbar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 8, 10, 8);
    row->setSpacing(8);
    auto* title = new QLabel(tr("Local Files"), bar);
    title->setFont(Typography::font(TextStyle::headline, QFont::Bold));
    row->addWidget(title);
    row->addStretch(1);
    zoom_ = new TileZoomButtons(settings_, bar);
    row->addWidget(zoom_);
    add_ = new QToolButton(bar);
    add_->setText(tr("Add Files…"));
    add_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add_->setAutoRaise(true);
    add_->setToolTip(tr("Add video files or folders (%1)").arg(QKeySequence(Qt::CTRL | Qt::Key_O).toString(QKeySequence::NativeText)));
    connect(add_, &QToolButton::clicked, this, &LocalFilesView::addFiles);
    row->addWidget(add_);
    search_ = new ListSearchField(list_, bar);
    row->addWidget(search_);
    return bar;
}

QWidget* LocalFilesView::buildEmptyState() {
    auto* empty = new DropInvitation(this);
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(10);
    column->addStretch(1);
    emptyIcon_ = new QLabel(empty);
    emptyIcon_->setAlignment(Qt::AlignCenter);
    auto* heading = new QLabel(tr("Drop Videos or Folders Here"), empty);
    heading->setFont(Typography::font(TextStyle::title2, QFont::Bold));
    heading->setAlignment(Qt::AlignCenter);
    auto* description = new QLabel(tr("Files are only read. Compressed copies go to the output folder."), empty);
    description->setAlignment(Qt::AlignCenter);
    description->setForegroundRole(QPalette::PlaceholderText);
    emptyAdd_ = new QPushButton(tr("Add Files…"), empty);
    emptyAdd_->setMinimumSize(140, 34);
    connect(emptyAdd_, &QPushButton::clicked, this, &LocalFilesView::addFiles);
    column->addWidget(emptyIcon_);
    column->addWidget(heading);
    column->addWidget(description);
    column->addWidget(emptyAdd_, 0, Qt::AlignCenter);
    column->addStretch(1);
    return empty;
}

QWidget* LocalFilesView::buildListPage() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    banner_ = new ToolchainBanner(context_, page); // shows itself while the tools are missing
    column->addWidget(banner_);

    summary_ = new BrowserSummaryBar(context_, window_, SidebarSection::localFiles, list_,
                                     BrowserViewSettings::localLayoutKey, page);
    // Has no parent yet; setActivity() below hands it to the summary bar.
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new Spinner(line));
    probing_ = new QLabel(line);
    row->addWidget(probing_);
    row->addStretch(1);
    // probing_ lives inside this line. Setting another activity later would delete it while
    // refresh() still writes to it.
    summary_->setActivity(line);
    column->addWidget(summary_);
    listView_ = new MediaListView(context_, window_, list_,
                                  {.section = SidebarSection::localFiles,
                                   .kind = MediaKind::video,
                                   .layoutKey = BrowserViewSettings::localLayoutKey,
                                   .onRemove = [this](const std::set<std::string>& ids) { remove(ids); }},
                                  page);
    listView_->setPlace("local");
    column->addWidget(listView_, 1);
    status_ = new BrowserStatusBar(context_, window_, SidebarSection::localFiles, list_, page);
    column->addWidget(status_);
    return page;
}

bool LocalFilesView::isEmptyStateShown() const { return stack_->currentIndex() == 0; }

// An empty text means no file is being read, and refresh() then hides the whole activity line,
// spinner included.
QString LocalFilesView::probingText() const {
    const int count = local_ ? local_->probingCount() : 0;
    return count < 1 ? QString() : qs("Reading " + Format::files(count));
}

void LocalFilesView::refresh() {
    // Asks the library's files, not the rows of list_. A search that matches nothing thus keeps
    // the list page and the search field, where the user can clear it.
    const bool empty = !local_ || local_->files().empty();
    stack_->setCurrentIndex(empty ? 0 : 1);
    const bool isList = settings_.layout(BrowserViewSettings::localLayoutKey) == BrowserLayout::list;
    zoom_->setVisible(!empty);
    // Zoom applies to tiles, so it is off in the list layout and also while the viewer is open.
    zoom_->setEnabled(!isList && !window_.viewer().isOpen());
    add_->setVisible(!empty);
    search_->setVisible(!empty);
    const QString probing = probingText();
    probing_->setText(probing);
    summary_->activity()->setVisible(!probing.isEmpty());
}

// True when the library took at least one file. No paths, no library and nothing taken all give
// false, which dropEvent() uses to turn the drop down.
bool LocalFilesView::addPaths(const QStringList& paths) {
    if (paths.isEmpty() || !local_) return false;
    std::vector<std::filesystem::path> files;
    for (const QString& path : paths) files.emplace_back(path.toStdString());
    return local_->add(std::move(files)) > 0;
}

// If the chooser returns no paths, addPaths() stops at its first check.
void LocalFilesView::addFiles() { addPaths(chooser_(window())); }

// The selection is edited as a copy and set back once, so the window gets one change instead of
// one for each ID. Removing b from a selection of a, b and c leaves a and c; an ID that was not
// selected changes nothing.
void LocalFilesView::remove(const std::set<std::string>& ids) {
    if (local_) local_->remove(BrowserFacts::localPaths(ids));
    WindowState::Selection selection = window_.selection(SidebarSection::localFiles);
    for (const std::string& id : ids) selection.erase(id);
    window_.setSelection(SidebarSection::localFiles, std::move(selection));
}

void LocalFilesView::setTargeted(bool targeted) {
    targeted_ = targeted;
    highlight_->setVisible(targeted);
    // Raised each time, so that it lies above sibling widgets whatever their stacking order.
    if (targeted) highlight_->raise();
}

void LocalFilesView::dragEnterEvent(QDragEnterEvent* event) {
    // Leaving the event unaccepted means Qt delivers no drop for this drag. The test looks just
    // for local paths; which files are taken is settled when the library adds them.
    if (localPaths(event->mimeData()).isEmpty()) return;
    event->acceptProposedAction();
    setTargeted(true);
}

void LocalFilesView::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    setTargeted(false);
}

void LocalFilesView::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the outline has to be taken down here.
    setTargeted(false);
    // One file taken out of several is enough to accept the drop.
    if (addPaths(localPaths(event->mimeData()))) event->acceptProposedAction();
    else event->ignore();
}

// Needs emptyIcon_, add_ and emptyAdd_ to exist. The icons and the button's own palette hold fixed
// colours, so changeEvent() calls this again when the palette changes.
void LocalFilesView::paintIcons() {
    const QPalette colours = QApplication::palette(this);
    emptyIcon_->setPixmap(Symbols::icon("square.and.arrow.down", colours, LabelTier::secondary).pixmap(40, 40));
    add_->setIcon(Symbols::icon("plus", colours, LabelTier::primary));
    // Prominent: the accent fills the empty list's one action.
    QPalette prominent = colours;
    prominent.setColor(QPalette::Button, Brand::prominentFill(colours));
    prominent.setColor(QPalette::ButtonText, colours.color(QPalette::HighlightedText));
    emptyAdd_->setPalette(prominent);
}

void LocalFilesView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A widget with a palette of its own hears of a new application palette as its own change.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) paintIcons();
}

void LocalFilesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs whenever the screen is shown, as files on disk may have come or gone in the meantime.
    if (local_) local_->refreshAvailability();
}

void LocalFilesView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The highlight belongs to no layout, so its size has to follow the screen by hand.
    highlight_->setGeometry(rect());
}

} // namespace shrinkwell
