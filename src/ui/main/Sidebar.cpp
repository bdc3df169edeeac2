/*
 * Builds a tree of sections, media types and albums with a saved-space footer under it, and keeps
 * both in step with the models. Model signals lead either to rebuild, which makes the rows again,
 * or to a narrower refresh of counts, spinner or highlight. rows_ pairs the selectable items with
 * their tree rows and is searched in both directions. A row the user selects goes to pick, which
 * writes album and filters to the models before it sets the section. While applying_ is raised,
 * selection and expansion changes come from the code and are not taken for the user's.
 */
#include "ui/main/Sidebar.h"

#include "appmodel/AppModel.h"
#include "appmodel/ScanController.h"
#include "appmodel/jobs/JobsModel.h"
#include "appmodel/main/SidebarGroups.h"
#include "lists/LocalLibrary.h"
#include "model/media/Format.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/HeldSpaceLine.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

// These numbers are also the header's section indexes, so they must agree with the column count
// set in the constructor.
enum Column { titleColumn, spinnerColumn, badgeColumn };
constexpr int spinnerWidth = 20;
constexpr int itemRole = Qt::UserRole;

// Zero or less becomes no value, which setBadge shows as an empty cell: 12 stays 12, 0 leaves the
// badge blank.
std::optional<long long> positive(long long count) {
    return count > 0 ? std::optional(count) : std::nullopt;
}

QString symbolOf(SidebarSection section) {
    switch (section) {
    case SidebarSection::overview: return "chart.pie";
    case SidebarSection::photos: return "photo.on.rectangle.angled";
    case SidebarSection::videos: return "video";
    case SidebarSection::localFiles: return "folder";
    case SidebarSection::queue: return "list.bullet.rectangle";
    case SidebarSection::completed: return "checkmark.circle";
    case SidebarSection::keptAsIs: return "equal.circle";
    case SidebarSection::failed: return "exclamationmark.triangle";
    case SidebarSection::statistics: return "chart.bar.xaxis";
    }
    return {};
}

QString symbolOf(PhotoAlbum::Kind kind) {
    switch (kind) {
    case PhotoAlbum::Kind::album: return "rectangle.stack";
    case PhotoAlbum::Kind::folder: return "folder";
    case PhotoAlbum::Kind::favorites: return "heart";
    case PhotoAlbum::Kind::screenshots: return "camera.viewfinder";
    }
    return {};
}

// Accepts file URLs dropped on the Local Files row and nowhere else.
class SidebarTree : public QTreeWidget {
public:
    SidebarTree(Sidebar& sidebar, QWidget* parent) : QTreeWidget(parent), sidebar_(sidebar) {
        setAcceptDrops(true);
        // Drag events over a scroll area's contents go to its viewport, so the viewport has to
        // accept drops as well.
        viewport()->setAcceptDrops(true);
        setDropIndicatorShown(false);
    }

    // As wide as the column's cells want to be, as a column fitted to its contents is.
    int fittedWidth(int column) const { return std::max(sizeHintForColumn(column), header()->sectionSizeHint(column)); }

    // The room a row's icon and title take in the first column, its indentation included.
    int titleWidth(QTreeWidgetItem* row) const {
        const QModelIndex index = indexFromItem(row, 0);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.font = row->font(0);
        // The delegate counts text and icon only when these features are set, and the option is
        // filled by hand here instead of by the view's painting.
        option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
        // Each level costs one indentation, and a decorated root adds one more. A section under
        // its group has one parent, so with a decorated root its depth is 2 and two indentations
        // are added to the cell's width.
        int depth = rootIsDecorated() ? 1 : 0;
        for (auto* parent = row->parent(); parent; parent = parent->parent()) ++depth;
        return depth * indentation() + itemDelegateForIndex(index)->sizeHint(option, index).width();
    }

protected:
    // URLs are accepted wherever they enter the tree, because a refused entry would bring no move
    // events and the pointer could not reach the Local Files row from another one. dragMoveEvent
    // then decides by position.
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
        else event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        if (event->mimeData()->hasUrls() && overLocalFiles(event->position().toPoint())) event->acceptProposedAction();
        else event->ignore();
    }
    void dropEvent(QDropEvent* event) override {
        // The list stays empty when the drop is off the Local Files row or holds no local file,
        // and dropFiles refuses an empty list. One test of its result therefore covers a wrong
        // place, remote URLs and files the library did not take. From a mixed drop only the local
        // files are passed on.
        std::vector<std::string> paths;
        if (overLocalFiles(event->position().toPoint()))
            for (const QUrl& url : event->mimeData()->urls())
                if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
        if (sidebar_.dropFiles(paths)) event->acceptProposedAction();
        else event->ignore();
    }

private:
    bool overLocalFiles(QPoint point) const {
        // Over blank space itemAt gives null. It is tested by itself so that two null pointers
        // cannot count as a match should the row be absent.
        return itemAt(point) && itemAt(point) == sidebar_.row(SidebarSection::localFiles);
    }
    Sidebar& sidebar_;
};

// A style sheet fixes a widget's palette when it is polished, so the headline's colour is part of its
// style sheet and is set again for each new palette.
void styleSavedHeadline(QToolButton& headline, const QPalette& palette) {
    headline.setStyleSheet(QStringLiteral("QToolButton { padding: 10px 14px; text-align: left; color: %1; }")
                               .arg(palette.color(QPalette::WindowText).name()));
}

} // namespace

Sidebar::Sidebar(const UiContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    list_ = new SidebarTree(*this, this);
    list_->setColumnCount(3);
    list_->setHeaderHidden(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setIconSize({16, 16});
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setStretchLastSection(false);
    // With the style's own minimum in force the spinner column could not shrink to 0 when it is
    // empty.
    list_->header()->setMinimumSectionSize(0);
    list_->header()->setSectionResizeMode(titleColumn, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(spinnerColumn, QHeaderView::Fixed);
    // Fitted to its badges by fitBadgeColumn: left to the header, every changed count would measure
    // every row again.
    list_->header()->setSectionResizeMode(badgeColumn, QHeaderView::Fixed);
    list_->header()->resizeSection(spinnerColumn, 0); // widened only while the spinner shows
    list_->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(list_, 1);

    // Pinned under the list, not scrolling with it.
    divider_ = new QFrame(this);
    divider_->setFrameShape(QFrame::HLine);
    divider_->setFrameShadow(QFrame::Plain);
    footer_ = new QToolButton(this);
    footer_->setAutoRaise(true);
    footer_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    footer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    footer_->setIconSize({28, 28});
    footer_->setFont(Figures::font(Typography::font(TextStyle::body, QFont::DemiBold)));
    styleSavedHeadline(*footer_, palette());
    footer_->setToolTip(tr("Space saved by completed jobs. Click to open Statistics."));
    held_ = new HeldSpaceLine(Typography::font(TextStyle::caption), this);
    held_->setContentsMargins(14, 0, 14, 10);
    layout->addWidget(divider_);
    layout->addWidget(footer_);
    layout->addWidget(held_);
    connect(footer_, &QToolButton::clicked, this, [this] { setSectionFromPick(SidebarSection::statistics); });

    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // rebuild and refreshHighlight move the current row themselves with applying_ raised, and
        // clearing the list leaves no current row; neither is a pick. Headings and folders have no
        // entry in rows_, so the search below passes over them.
        if (applying_ || !current) return;
        for (const auto& [item, row] : rows_)
            if (row == current) {
                pick(item);
                return;
            }
    });
    // Library, Activity and Insights stay open; Media Types and Albums remember the user's choice.
    auto remember = [this](QTreeWidgetItem* row, bool expanded) {
        // A group's settings key is stored one role past itemRole on its title cell. Rows without
        // a key are told apart by level: a fixed top-level group is opened again when collapsed,
        // while an album folder has a parent and may stay closed.
        const QVariant key = row->data(titleColumn, itemRole + 1);
        if (key.isValid() && !key.toString().isEmpty()) {
            if (!applying_) groups().setExpanded(key.toString().toStdString(), expanded);
        } else if (!expanded && !row->parent() && !applying_) {
            // This raises itemExpanded and so enters remember again, this time with expanded true
            // and no key, where neither branch applies.
            row->setExpanded(true);
        }
    };
    connect(list_, &QTreeWidget::itemExpanded, this, [remember](QTreeWidgetItem* row) { remember(row, true); });
    connect(list_, &QTreeWidget::itemCollapsed, this, [remember](QTreeWidgetItem* row) { remember(row, false); });

    if (auto* model = context_.model) {
        auto& scan = model->scan();
        connections_.push_back(scan.stateChanged.connect([this, had = hasLibrary()]() mutable {
            if (std::exchange(had, hasLibrary()) != had) rebuild();
        }));
        connections_.push_back(model->albums().albumsChanged.connect([this] { rebuild(); }));
        connections_.push_back(model->albums().selectedAlbumChanged.connect([this] { refreshHighlight(); }));
        connections_.push_back(model->videoList().videoTypeChanged.connect([this] { refreshHighlight(); }));
        connections_.push_back(model->photoList().photoDerivedChanged.connect([this] { refreshCounts(); }));
        connections_.push_back(model->videoList().libraryVideoCountChanged.connect([this] { refreshCounts(); }));
        // Settings announce a change by name; the others do not touch the highlighted row.
        connections_.push_back(model->settings().changed.connect([this](std::string_view name) {
            if (name == "photoShow" || name == "libraryKind") refreshHighlight();
        }));
    }
    if (auto* jobs = context_.jobs) {
        // Progress ticks change no count: only a change of the list or of a status is counted, from
        // the queue's maintained counts.
        connections_.push_back(jobs->jobsChanged.connect([this](const JobListChange& change) {
            if (JobsModel::altersFigures(change)) refreshJobCounts();
        }));
        connections_.push_back(jobs->stateChanged.connect([this] { refreshQueueState(); }));
    }
    if (context_.model) {
        connections_.push_back(context_.model->localLibrary().filesChanged.connect([this] { refreshCounts(); }));
        // The held-space line is worked out in refreshJobCounts from the recently deleted
        // contents, so their change has to run it too.
        connections_.push_back(context_.model->recentlyDeleted().changed.connect([this] { refreshJobCounts(); }));
    }

    // Comes last because the refreshes it ends with use the list, the footer, the divider and the
    // held line made above.
    rebuild();
}

Sidebar::~Sidebar() = default;

SidebarGroups Sidebar::groups() const { return SidebarGroups(context_.model ? &context_.model->settings().store() : nullptr); }

bool Sidebar::hasLibrary() const {
    return context_.model && context_.model->scan().hasLibrary();
}

QTreeWidgetItem* Sidebar::addGroup(const QString& title, const char* expandedKey) {
    auto* group = new QTreeWidgetItem(list_, {title});
    // Enabled but not selectable: a heading can be opened and closed, yet selecting it is not
    // possible.
    group->setFlags(Qt::ItemIsEnabled);
    group->setFont(titleColumn, Typography::font(TextStyle::caption, QFont::DemiBold));
    group->setForeground(titleColumn, labelColor(palette(), LabelTier::secondary));
    group->setFirstColumnSpanned(true);
    if (expandedKey) group->setData(titleColumn, itemRole + 1, QString::fromLatin1(expandedKey));
    return group;
}

QTreeWidgetItem* Sidebar::addRow(QTreeWidgetItem* parent, const QString& title, const QString& symbol,
                                 const SidebarItem& item) {
    auto* row = new QTreeWidgetItem(parent, {title});
    row->setIcon(titleColumn, Symbols::icon(symbol, palette(), LabelTier::secondary));
    row->setTextAlignment(badgeColumn, Qt::AlignRight | Qt::AlignVCenter);
    row->setFont(badgeColumn, Figures::font(Typography::font(TextStyle::callout)));
    // This entry is what lets row find the item, the selection handler pass it to pick, and
    // fitWidth count its title. The row pointer is valid only until the next rebuild clears the
    // list.
    rows_.emplace_back(item, row);
    return row;
}

// Goes down the album tree depth first. Folders become unselectable items holding their children,
// so an album at any depth gets a rows_ entry of the same kind as one at the top.
void Sidebar::addAlbums(QTreeWidgetItem* parent, const std::vector<PhotoAlbum>& albums) {
    for (const PhotoAlbum& album : albums) {
        const QString title = QString::fromStdString(album.title);
        if (album.kind == PhotoAlbum::Kind::folder) {
            // A folder only opens and closes; its state is not kept.
            auto* folder = new QTreeWidgetItem(parent, {title});
            folder->setFlags(Qt::ItemIsEnabled);
            folder->setIcon(titleColumn, Symbols::icon(symbolOf(album.kind), palette(), LabelTier::secondary));
            addAlbums(folder, album.children);
        } else {
            addRow(parent, title, symbolOf(album.kind), AlbumID{album.id});
        }
    }
}

// Makes all items again from the models, so a row pointer kept from before is dead afterwards. The
// order matters: rows first, then the groups' expansion, then the spinner's cell, and last the
// refreshes, which find their rows through rows_.
void Sidebar::rebuild() {
    // Clearing, filling and opening the list sends selection and expansion signals. With the flag
    // raised they neither pick a row nor overwrite the stored expansion.
    applying_ = true;
    queueSpinner_ = nullptr; // owned by the list's row widget, cleared with it
    list_->clear();
    rows_.clear();

    auto sectionRows = [this](QTreeWidgetItem* group, std::initializer_list<SidebarSection> sections) {
        for (SidebarSection section : sections)
            addRow(group, QString::fromStdString(title(section)), symbolOf(section), section);
    };
    sectionRows(addGroup(tr("Library"), nullptr), {SidebarSection::overview, SidebarSection::photos,
                                                   SidebarSection::videos, SidebarSection::localFiles});
    // Media Types and Albums exist only with a library; without one, row gives null for their
    // items.
    if (hasLibrary()) {
        auto* types = addGroup(tr("Media Types"), mediaTypesExpandedKey);
        for (MediaType type : allCases<MediaType>())
            addRow(types, QString::fromStdString(title(type)), QString::fromStdString(symbolName(type)), type);
    }
    sectionRows(addGroup(tr("Activity"), nullptr), {SidebarSection::queue, SidebarSection::completed,
                                                    SidebarSection::keptAsIs, SidebarSection::failed});
    sectionRows(addGroup(tr("Insights"), nullptr), {SidebarSection::statistics});
    if (hasLibrary() && !context_.model->albums().albums().empty()) {
        auto* albums = addGroup(tr("Albums"), albumsExpandedKey);
        addAlbums(albums, context_.model->albums().albums());
    }

    // Opened once they hold their rows: an empty item does not expand.
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        auto* group = list_->topLevelItem(i);
        group->setExpanded(groups().isExpanded(group->data(titleColumn, itemRole + 1).toString().toStdString()));
    }

    // The holder is the cell's widget and its layout centres the spinner, so refreshQueueState can
    // show or hide the spinner alone.
    queueSpinner_ = new Spinner;
    auto* holder = new QWidget;
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(queueSpinner_, 0, Qt::AlignCenter);
    list_->setItemWidget(row(SidebarSection::queue), spinnerColumn, holder);
    // Lowered before the refreshes, since refreshHighlight raises and lowers the flag by itself.
    applying_ = false;

    refreshCounts();
    refreshJobCounts();
    refreshQueueState();
    refreshHighlight();
    // setBadge fits the column only when a text changes its width. With every badge blank it would
    // not run at all, and the sidebar's width limits would not be set for the new rows.
    fitBadgeColumn();
}

QTreeWidgetItem* Sidebar::row(const SidebarItem& item) const {
    for (const auto& [key, row] : rows_)
        if (key == item) return row;
    return nullptr;
}

void Sidebar::setBadge(const SidebarItem& item, std::optional<long long> count) {
    auto* r = row(item);
    if (!r) return;
    // Setting a cell, even to its own text, lays the sidebar's rows out again: most counts stay.
    const QString text = count ? QString::fromStdString(Format::localeNumber(*count)) : QString();
    const QString before = r->text(badgeColumn);
    if (before == text) return;
    r->setText(badgeColumn, text);
    // Figures are all one width, so a count going up or down by one mostly keeps the column's width.
    const QFontMetrics metrics(r->font(badgeColumn));
    // For example 41 to 42 keeps the width, 99 to 100 needs one more figure and fits the column
    // again, and so does a count that turns blank.
    if (metrics.horizontalAdvance(before) != metrics.horizontalAdvance(text)) fitBadgeColumn();
}

void Sidebar::fitBadgeColumn() {
    // The cast holds because the constructor makes list_ a SidebarTree.
    list_->header()->resizeSection(badgeColumn, static_cast<const SidebarTree*>(list_)->fittedWidth(badgeColumn));
    fitWidth();
}

void Sidebar::fitWidth() {
    // The badges' column takes its width from every row's title: the sidebar widens so that the names
    // of the sections and media types keep their room beside the widest badge and the queue's spinner.
    // An album's name is the user's and may be any length: it widens the sidebar up to its usual
    // widest, and a longer one is shortened.
    const auto* tree = static_cast<const SidebarTree*>(list_);
    int titles = 0;
    int albumTitles = 0;
    for (const auto& [item, row] : rows_) {
        // The reference chooses which maximum this row may raise: album titles are measured apart
        // because only they are capped below.
        int& widest = std::holds_alternative<AlbumID>(item) ? albumTitles : titles;
        widest = std::max(widest, tree->titleWidth(row));
    }
    const int scrollBar = list_->verticalScrollBar()->isVisible() ? list_->verticalScrollBar()->width() : 0;
    // The spinner's full width is reserved even while its column is 0 wide, so a job starting or
    // ending does not change the sidebar's limits.
    const int besideTitle = spinnerWidth + list_->header()->sectionSize(badgeColumn) + 2 * list_->frameWidth() + scrollBar;
    // In units of the present font, so a larger font widens the sidebar instead of cutting its names.
    const int letter = QFontInfo(font()).pixelSize();
    // With a letter of 13 the floor is 182 and the album cap 260. If sections need 210 and albums
    // 340, the albums count as 260 and the minimum is 260. If sections need 290, they are not
    // capped and the minimum is 290.
    setMinimumWidth(std::max({14 * letter, titles + besideTitle, std::min(albumTitles + besideTitle, 20 * letter)}));
    // The maximum follows the minimum when section names push it past 20 letters, as in the case
    // of 290 above; otherwise it would lie below it.
    setMaximumWidth(std::max(20 * letter, minimumWidth()));
}

void Sidebar::refreshCounts() {
    // Photos and Videos stay blank without a library, while the Local Files count needs only a
    // model.
    const bool library = hasLibrary();
    setBadge(SidebarSection::photos, library ? positive(context_.model->photoList().photoDerived().libraryCount) : std::nullopt);
    setBadge(SidebarSection::videos, library ? positive(context_.model->videoList().libraryVideoCount()) : std::nullopt);
    setBadge(SidebarSection::localFiles,
             context_.model ? positive((long long)context_.model->localLibrary().files().size()) : std::nullopt);
}

void Sidebar::refreshJobCounts() {
    const QPalette& p = palette();
    for (SidebarSection section : {SidebarSection::queue, SidebarSection::completed, SidebarSection::keptAsIs,
                                   SidebarSection::failed})
        if (auto* r = row(section)) {
            const QBrush brush = section == SidebarSection::failed  ? Brand::color(SystemColor::red, p)
                                 : section == SidebarSection::queue ? p.color(QPalette::WindowText)
                                                                    : labelColor(p, LabelTier::secondary);
            // Compared first, so that a row whose colour is unchanged is not written to on each
            // job change.
            if (r->foreground(badgeColumn) != brush) r->setForeground(badgeColumn, brush);
        }
    auto* jobs = context_.jobs;
    // Without a jobs model default figures take the place of real ones, and the rest of the method
    // runs the same way.
    const auto counts = jobs ? jobs->counts() : JobsModel::Counts{};
    setBadge(SidebarSection::queue, positive(counts.queued));
    setBadge(SidebarSection::completed, positive(counts.completed));
    setBadge(SidebarSection::keptAsIs, positive(counts.keptAsIs));
    setBadge(SidebarSection::failed, positive(counts.failed));

    const auto statistics = jobs ? jobs->statistics() : JobsModel::Statistics{};
    footer_->setVisible(statistics.count >= 1);
    divider_->setVisible(statistics.count >= 1);
    // The sum can be negative when the results are larger than their originals: 500 bytes turned
    // into 600 gives -100, and the footer then reads 0 B.
    const int64_t saved = statistics.originalBytes - statistics.compressedBytes;
    footer_->setText(tr("%1 saved").arg(QString::fromStdString(saved > 0 ? Format::byteCount(saved) : "0 B")));
    // Setting an icon, even the same, lays the sidebar out again.
    if (footer_->icon().cacheKey() != QApplication::windowIcon().cacheKey()) footer_->setIcon(QApplication::windowIcon());
    // Held space is asked for only when the footer shows and the model can tell since when files
    // have been in Recently Deleted. In other cases a default value replaces what the line showed
    // before.
    const auto held = jobs && statistics.count >= 1 && context_.model
                          ? jobs->heldSpace(context_.model->recentlyDeleted().contents().since, std::chrono::system_clock::now())
                          : HeldSpace{};
    held_->setHeld(held);
}

void Sidebar::refreshQueueState() {
    const bool spinning = context_.jobs && context_.jobs->hasCurrentJob();
    if (queueSpinner_) queueSpinner_->setVisible(spinning);
    // An empty spinner column would take its width from every title at the narrowest sidebar.
    list_->header()->resizeSection(spinnerColumn, spinning ? spinnerWidth : 0);
}

bool Sidebar::isQueueSpinnerShown() const {
    // isHidden tells what setVisible last asked for, so the answer holds even while the window is
    // off screen, where isVisible would be false. footerText relies on the same.
    return queueSpinner_ && !queueSpinner_->isHidden();
}

QString Sidebar::footerText() const {
    return footer_->isHidden() ? QString() : footer_->text();
}

QString Sidebar::heldText() const { return held_->text(); }

SidebarItem Sidebar::highlighted() const {
    auto* model = context_.model;
    const bool browser = section_ == SidebarSection::photos || section_ == SidebarSection::videos;
    if (!model) return section_;
    // A selected album wins over a media-type filter, in Photos and Videos alike; in other
    // sections it stays selected but is not highlighted.
    if (browser && model->albums().selectedAlbum()) return AlbumID{model->albums().selectedAlbum()->id};
    // Some photo filters match no media type; with those the Photos row itself is highlighted.
    if (section_ == SidebarSection::photos)
        if (auto type = mediaTypeOf(model->settings().photoShow())) return *type;
    // A video type may still be set while another section is open, so it counts only in Videos.
    if (const auto& type = model->videoList().videoType(); section_ == SidebarSection::videos && type)
        return mediaTypeOf(*type);
    return section_;
}

void Sidebar::refreshHighlight() {
    applying_ = true;
    auto* current = row(highlighted());
    list_->setCurrentItem(current);
    // The highlighted item can lack a row, such as an album no longer in the tree. No row is then
    // shown as selected, instead of the previous one staying lit.
    if (!current) list_->clearSelection();
    applying_ = false;
}

// For a section set by the owner: it moves the highlight without emitting sectionPicked, unlike
// setSectionFromPick.
void Sidebar::setSection(SidebarSection section) {
    section_ = section;
    refreshHighlight();
}

void Sidebar::setSectionFromPick(SidebarSection section) {
    // Stored before the signal, so a listener that reads section or highlighted already gets the
    // new one.
    section_ = section;
    refreshHighlight();
    Q_EMIT sectionPicked(section);
}

// Writes the album, the library kind and the filters first and the section last, so that the final
// highlight is worked out from the finished state. Without a model a section can still be picked,
// while media types and albums do nothing.
void Sidebar::pick(const SidebarItem& item) {
    auto* model = context_.model;
    if (const auto* section = std::get_if<SidebarSection>(&item)) {
        if (model && *section == SidebarSection::photos) {
            model->albums().selectAlbum(std::nullopt);
            model->setLibraryKind(MediaKind::photo);
            // A media-type filter is lifted; a format filter stays.
            if (mediaTypeOf(model->settings().photoShow())) {
                model->settings().setPhotoShow(PhotoShowFilter::compressible);
                model->photoList().refreshPhotoItems();
                model->photoList().schedulePhotoDerived();
            }
        } else if (model && *section == SidebarSection::videos) {
            model->albums().selectAlbum(std::nullopt);
            model->setLibraryKind(MediaKind::video);
            // The list is filtered again only when a type was in fact set; picking Videos twice
            // costs no second pass.
            if (model->videoList().videoType()) {
                model->videoList().setVideoType(std::nullopt);
                model->videoList().refilterVideoItems();
            }
        }
        setSectionFromPick(*section);
    } else if (const auto* type = std::get_if<MediaType>(&item)) {
        if (!model) return;
        model->albums().selectAlbum(std::nullopt);
        // The photo filter is tried first and the video filter only when there is none, so a type
        // leads to one browser.
        if (auto filter = photoFilter(*type)) {
            model->setLibraryKind(MediaKind::photo);
            model->settings().setPhotoShow(*filter);
            model->photoList().refreshPhotoItems();
            model->photoList().schedulePhotoDerived();
            setSectionFromPick(SidebarSection::photos);
        } else if (auto video = videoFilter(*type)) {
            model->setLibraryKind(MediaKind::video);
            // A resolution filter left from earlier would narrow the picked type, so it is lifted.
            model->setResolutionFilter(ResolutionFilter::all);
            model->videoList().setVideoType(*video);
            setSectionFromPick(SidebarSection::videos);
        }
    } else if (const auto* album = std::get_if<AlbumID>(&item)) {
        if (!model) return;
        // The identifier is looked up in the present album tree; one that is no longer there
        // changes nothing.
        const PhotoAlbum* found = PhotoAlbum::find(album->id, model->albums().albums());
        if (!found) return;
        model->albums().selectAlbum(*found);
        // An album opens in the browser already shown, so from Videos it stays in Videos and no
        // sectionPicked is sent. From another section, such as the queue, the stored library kind
        // decides, and all but video lead to Photos.
        if (section_ == SidebarSection::photos || section_ == SidebarSection::videos) refreshHighlight();
        else
            setSectionFromPick(model->settings().libraryKind() == MediaKind::video ? SidebarSection::videos
                                                                                     : SidebarSection::photos);
    }
}

bool Sidebar::dropFiles(const std::vector<std::string>& paths) {
    if (!context_.model || paths.empty()) return false;
    std::vector<std::filesystem::path> files(paths.begin(), paths.end());
    // When the library takes none of the files the section stays as it is, and the false result
    // makes the tree ignore the drop.
    if (context_.model->localLibrary().add(std::move(files)) == 0) return false;
    setSectionFromPick(SidebarSection::localFiles);
    return true;
}

void Sidebar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new font or style changes measurements but no row, so fitting the widths again is enough.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitBadgeColumn();
    // Tinted icons and badge colours are made from the palette: make them again for the new one.
    if (event->type() != QEvent::PaletteChange) return;
    styleSavedHeadline(*footer_, palette());
    // rebuild also sets the badge colours and fits the widths, so nothing else has to follow.
    rebuild();
}

} // namespace shrinkwell
