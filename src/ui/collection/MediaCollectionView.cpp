/*
 * Draws a media list as a grid of tiles or as rows under a column header, and turns clicks and
 * keys into selection changes and requests to the host. Data source signals either repaint single
 * rows or lead to relayout, which measures the content again and sets the scroll ranges. Painting
 * asks the layout for the cells in the exposed area, fetches each cell's content by row, and asks
 * for pictures that are cut elsewhere and repainted when ready. Frames are kept in content
 * coordinates, and the scroll offset converts them to the viewport. A scroll place must be read
 * before the layout changes and applied after it.
 */
#include "ui/collection/MediaCollectionView.h"

#include "appmodel/collection/GridSteps.h"
#include "appmodel/thumbnails/ThumbnailStats.h"
#include "ui/collection/CollectionScrollBar.h"
#include "ui/collection/ListHeader.h"
#include "ui/collection/MediaCollectionAccessible.h"
#include "ui/kit/NameColumn.h"
#include "ui/kit/StatusLabel.h"
#include "ui/kit/Typography.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace shrinkwell {

MediaCollectionView::MediaCollectionView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("MediaCollectionScroll"));
    MediaCollectionAccessible::install();
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // The bar is replaced before the single step is set below, because that setting goes to
    // whichever bar is installed. The scroll area takes ownership of it.
    setVerticalScrollBar(new CollectionScrollBar(this));
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(40);
    header_ = new ListHeader(columns_, this);
    header_->hide();
    // A title click only passes the wished sort on. This handler leaves the header's own sort as
    // it is; setSort is the way the view changes it.
    connect(header_, &ListHeader::sortRequested, this,
            [this](MediaSortKey key) { Q_EMIT sortRequested(nextSort(header_->sort(), key)); });
    connect(&thumbnails_, &ThumbnailScheduler::arrived, this, &MediaCollectionView::arrived);
    // Cells passed by too fast ask for their names once the list slows down.
    connect(&thumbnails_, &ThumbnailScheduler::slowed, viewport(), qOverload<>(&QWidget::update));
    // This completes what arrived begins: a cell whose cut was still being made is repainted here
    // by id, as its row may have moved meanwhile.
    connect(&cuts_, &PictureCuts::cut, this, &MediaCollectionView::redrawRow);
    connect(&cuts_, &PictureCuts::roomAgain, viewport(), qOverload<>(&QWidget::update));
    // The grid has no column titles, which is why the header starts hidden.
    layout_.setStyle(BrowserLayout::grid);
}

MediaCollectionView::~MediaCollectionView() = default;

MediaSort MediaCollectionView::nextSort(const MediaSort& current, MediaSortKey key) {
    // Only the same key looks at the current direction. From codec descending, a click on codec
    // gives ascending, while a click on name gives name ascending whatever codec had.
    if (key == current.key) return {key, !current.ascending};
    const bool ascending = key == MediaSortKey::name || key == MediaSortKey::codec || key == MediaSortKey::status;
    return {key, ascending};
}

void MediaCollectionView::setDataSource(CollectionDataSource* source) {
    // Passing this view as the receiver drops every connection the old source had to it, the
    // lambda below included, so a replaced source can no longer trigger a layout.
    if (CollectionDataSource* old = geometry_.source()) disconnect(old, nullptr, this, nullptr);
    geometry_.setSource(source);
    selection_.setRows(source);
    if (source) {
        connect(source, &CollectionDataSource::rowsUpdated, this, &MediaCollectionView::rowsUpdated);
        connect(source, &CollectionDataSource::rowsRearranged, this, &MediaCollectionView::rowsRearranged);
        // Added and stepped rows change the cell frames just as moved ones do, so they take the
        // same path; only rowsUpdated can do with a repaint.
        connect(source, &CollectionDataSource::rowsAppended, this, &MediaCollectionView::rowsRearranged);
        connect(source, &CollectionDataSource::rowStepped, this, &MediaCollectionView::rowsRearranged);
        connect(source, &CollectionDataSource::reset, this, &MediaCollectionView::sourceReset);
        // The selection reads its rows from the source, so it has to let go of them when the
        // source is destroyed before the view.
        connect(source, &QObject::destroyed, this, [this] { selection_.setRows(nullptr); });
    }
    sourceReset();
}

void MediaCollectionView::setThumbnails(ThumbnailSource* thumbnails) {
    thumbnails_.setThumbnails(thumbnails);
    viewport()->update();
}

void MediaCollectionView::setStyle(BrowserLayout style) {
    if (style == layout_.style()) return;
    // The place is stored and also read while the old style's frames still stand; after setStyle
    // the same scroll value would point at other rows.
    savePlace();
    const auto place = currentPlace();
    layout_.setStyle(style);
    header_->setVisible(style == BrowserLayout::list);
    // The header is a child of the scroll area, not of the viewport, so the margin makes the room
    // it stands in above the rows.
    setViewportMargins(0, style == BrowserLayout::list ? ListHeader::height : 0, 0, 0);
    thumbnails_.forgetMissing();
    relayout();
    // The rows shown first stay first in the other layout.
    if (const auto top = place ? places_.topOf(*place) : std::nullopt) verticalScrollBar()->setValue(*top);
}

void MediaCollectionView::setTileSize(double side) {
    layout_.setMinimumTile(side);
    relayout();
}

void MediaCollectionView::setSort(MediaSort sort) { header_->setSort(sort); }

void MediaCollectionView::setPlaces(std::map<std::string, BrowserPlace>* places, std::string name) {
    // The place on screen is handed over along with the new store and name, because it is still
    // that of the list shown until now.
    if (!places_.setStore(places, std::move(name), currentPlace())) return;
    // A list without a kept place starts at its top.
    if (!places_.isPending()) verticalScrollBar()->setValue(0);
    // A pending place leaves the scroll value alone until this call, or a later one after rows
    // arrive or the size changes, can show it.
    restorePlace(false);
}

// --- Layout ---------------------------------------------------------------------------------

void MediaCollectionView::relayout() {
    // The steps build on each other: sections and columns come first, the layout's width depends
    // on the columns, the header and the scroll ranges depend on that width, and thumbnails are
    // scheduled for the cells that result.
    CollectionDataSource* source = geometry_.source();
    const int count = geometry_.count();
    std::vector<int> counts;
    bool headers = false;
    if (source) {
        const auto& starts = source->sectionStarts();
        headers = !source->sectionTitles().empty();
        // Each section ends where the next one starts, and the last at the row count. Starts of 0,
        // 5 and 12 with 20 rows give counts of 5, 7 and 8.
        for (std::size_t s = 0; s < starts.size(); ++s)
            counts.push_back((s + 1 < starts.size() ? starts[s + 1] : count) - starts[s]);
    }
    layout_.setSections(counts, headers);
    // The value columns grow with the font past the 13-unit body they are drawn for.
    const QFont body = Typography::font(TextStyle::body);
    // The scale is the body font's pixel size over 13: a 13-pixel font gives 1, a 26-pixel one
    // gives 2.
    columns_.update(viewport()->width(), source && source->isPhotos(), QFontInfo(body).pixelSize() / 13.0,
                    NameColumn::leastTextWidth(QFontMetrics(body)), MediaCellPainter::statusCellWidth(body));
    const bool isRow = layout_.style() == BrowserLayout::list;
    // List rows may be wider than the viewport and then scroll sideways; tiles are fitted to the
    // viewport's width.
    layout_.setWidth(isRow ? columns_.contentWidth() : viewport()->width());
    // The header covers at least the whole view and grows with wide rows, so that moving it left
    // still leaves a title over each column. This puts it back at x 0; updateScrollBars then moves
    // it to the sideways offset.
    header_->setGeometry(0, 0, std::max(width(), int(std::ceil(layout_.width()))), ListHeader::height);
    header_->update();
    updateScrollBars();
    thumbnails_.schedule();
    viewport()->update();
}

void MediaCollectionView::updateScrollBars() {
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    // Tiles grow with the width. Content that fits only beside the bar would hide the bar, grow,
    // show it again and so on at every turn of the event loop: it keeps the bar.
    const int alone = contentsRect().width(); // the viewport's width without the bar
    bool keepBar = false;
    if (viewport()->width() < alone && layout_.totalHeight() <= height) {
        // The wider width is tried on a copy, so the layout in use keeps its frames. In a view 600
        // high, content of 595 beside the bar and 610 without it keeps the bar; 590 without it
        // lets the bar go.
        BrowserFlowLayout wider = layout_;
        wider.setWidth(alone);
        keepBar = wider.totalHeight() > height;
    }
    const auto policy = keepBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
    // A new policy can resize the viewport, which comes back through resizeEvent to relayout.
    // Setting it only when it differs lets that round come to an end.
    if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
    bar->setPageStep(height);
    // The height is rounded up so that the last fraction of a line can be reached: content of
    // 1500.2 in a view 600 high gives a range of 0 to 901. Content that fits gives 0.
    bar->setRange(0, std::max(0, int(std::ceil(layout_.totalHeight())) - height));
    QScrollBar* across = horizontalScrollBar();
    across->setPageStep(viewport()->width());
    across->setSingleStep(40);
    across->setRange(0, std::max(0, int(std::ceil(layout_.width())) - viewport()->width()));
    header_->move(-across->value(), 0);
}

double MediaCollectionView::scrollTop() const { return verticalScrollBar()->value(); }

QPointF MediaCollectionView::scrollOffset() const { return QPointF(horizontalScrollBar()->value(), scrollTop()); }

// The area spans the layout's full width whatever the sideways offset, so scrolling across does
// not change which rows count as visible.
QRectF MediaCollectionView::visibleArea() const { return QRectF(0, scrollTop(), layout_.width(), viewport()->height()); }

// Frames can have fractional edges; the aligned rectangle rounds outwards, so a repaint of it
// covers the whole cell.
QRect MediaCollectionView::visualRect(int row) const {
    return geometry_.frame(row).translated(-scrollOffset()).toAlignedRect();
}

int MediaCollectionView::rowAt(const QPoint& point) const { return geometry_.rowAt(QPointF(point) + scrollOffset()); }

void MediaCollectionView::scrollToRow(int row) {
    const QRectF r = geometry_.frame(row);
    // A row that is not listed has an empty frame and must not move the view.
    if (r.isEmpty()) return;
    // The view moves only as far as needed. Showing 100 to 700, it goes to 150 for a row at 650 to
    // 750, to 40 for a row at 40 to 140, and stays for a row already inside.
    const double top = scrollTop(), height = viewport()->height();
    if (r.top() < top) verticalScrollBar()->setValue(int(std::floor(r.top())));
    else if (r.bottom() > top + height) verticalScrollBar()->setValue(int(std::ceil(r.bottom() - height)));
}

// --- Changes from the data source ------------------------------------------------------------

void MediaCollectionView::rowsUpdated(const std::vector<int>& rows) {
    const double top = scrollTop(), bottom = top + viewport()->height();
    for (int row : rows) {
        // A row out of view needs no repaint now, since paintEvent reads its content afresh when
        // it scrolls in.
        const QRectF r = geometry_.frame(row);
        if (r.bottom() >= top && r.top() <= bottom) viewport()->update(r.translated(-scrollOffset()).toAlignedRect());
    }
    // A finished item turns grey: its picture is asked for again.
    thumbnails_.schedule();
}

void MediaCollectionView::rowsRearranged() {
    // A new order starts at the top. Otherwise the row index at the top stays there while sections
    // come or go around it. The selection stays by id, wherever rows moved.
    const int version = geometry_.source()->layoutVersion();
    // This is read before relayout replaces the old frames. With a new order there is no place to
    // hold, because the same index would be another item.
    const auto place = version == shownLayoutVersion_ ? currentPlace() : std::nullopt;
    relayout();
    places_.rowsChanged();
    if (restorePlace(true)) {
        // The kept place came with these rows: it is shown, whatever else moved.
    } else if (version != shownLayoutVersion_) {
        if (!places_.holdsScroll()) verticalScrollBar()->setValue(0);
    } else if (place)
        if (const auto top = places_.topOf(*place)) verticalScrollBar()->setValue(*top);
    shownLayoutVersion_ = version;
    selection_.forgetRows();
    // The work waits until control is back in the event loop. The view is the timer's context, so
    // the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] { thumbnails_.prepareAhead(ThumbnailScheduler::Prepare::now); });
}

// Runs for a source's own reset and from setDataSource, also with a null source. Noting the layout
// version here keeps the next rearrangement from being taken for a new order and jumping to the
// top.
void MediaCollectionView::sourceReset() {
    // New rows show their kept place, whatever their order.
    if (CollectionDataSource* source = geometry_.source()) shownLayoutVersion_ = source->layoutVersion();
    // The reset comes before relayout, because relayout already schedules thumbnails for the new
    // rows.
    thumbnails_.reset();
    selection_.forgetRows();
    relayout();
    places_.rowsChanged();
    restorePlace(true);
    QTimer::singleShot(0, this, [this] { thumbnails_.prepareAhead(ThumbnailScheduler::Prepare::now); });
}

// --- Scroll places ---------------------------------------------------------------------------

std::optional<BrowserPlace> MediaCollectionView::currentPlace() const {
    return places_.placeAt(visibleArea(), layout_.totalHeight());
}

void MediaCollectionView::savePlace() { places_.save(currentPlace()); }

bool MediaCollectionView::restorePlace(bool isNewList) {
    // The callback does the scrolling, so the places need not know the scroll bar. The result
    // tells rowsRearranged whether the kept place was shown and nothing else may move the view.
    return places_.restore(isNewList, [this](int top) { verticalScrollBar()->setValue(top); });
}

// --- Thumbnails ------------------------------------------------------------------------------

QImage MediaCollectionView::shownPicture(int row, const CellContent& content, const QRectF& frame, PictureCuts::Cut cut,
                                         bool* missing, double* aspect) {
    const std::string& id = geometry_.source()->id(row);
    // A null result of this method can mean no picture yet or a cut still being made; callers tell
    // a picture that cannot be had by `missing`.
    const QImage image = thumbnails_.image(id, content, missing);
    // The item's own shape, else the picture's once it is there.
    *aspect = content.aspect > 0 ? content.aspect : image.isNull() ? 0 : double(image.width()) / std::max(image.height(), 1);
    // The aspect is set before this return, so the caller gets it without a picture too: the
    // item's own, or 0 when that is unknown. A 300 by 200 picture would give 1.5.
    if (image.isNull()) return {};
    const bool isRow = layout_.style() == BrowserLayout::list;
    return cuts_.picture(image, PictureCuts::pictureRect(frame, content, image, isRow).size(), devicePixelRatioF(), isRow,
                         id, cut);
}

QImage MediaCollectionView::shownName(int row, const CellContent& content, const QRectF& frame, PictureCuts::Cut cut) {
    const QRectF area = MediaCellPainter::nameArea(frame, content.aspect);
    // No room for a name also gives a null image, just like a name still being laid out. That is
    // why arrived checks the area itself before it waits for one.
    if (area.isEmpty()) return {};
    return cuts_.name(content.name, area.width(), painter_.nameFont(), MediaCellPainter::nameColour(palette()),
                      devicePixelRatioF(), geometry_.source()->id(row), cut);
}

// With room for another cut, the cut starts here and the repaint is left to redrawRow, which
// spares drawing a placeholder in between. Without room the cell is repainted at once, and its
// paint asks for the cut again.
void MediaCollectionView::arrived(const std::string& id, bool hasImage) {
    CollectionDataSource* source = geometry_.source();
    if (!source) return;
    // The answer comes for an id, and the item may have moved or gone since it was asked for.
    const int row = source->rowOf(id);
    if (row < 0) return;
    // The picture, or the name a tile shows without one, is cut at once; the cell is drawn when
    // its cut is there.
    if (cuts_.hasRoom()) {
        const CellContent& content = source->content(row);
        const QRectF frame = geometry_.frame(row);
        bool missing = false;
        double aspect = 0;
        const bool cutting = hasImage ? shownPicture(row, content, frame, PictureCuts::Cut::now, &missing, &aspect).isNull()
                                      : layout_.style() == BrowserLayout::grid &&
                                            !MediaCellPainter::nameArea(frame, content.aspect).isEmpty() &&
                                            shownName(row, content, frame, PictureCuts::Cut::now).isNull();
        // A null picture or name here means that its cut is under way, and the signal for it
        // brings the repaint.
        if (cutting) return;
    }
    // Reached when there is no room for a cut, when the cut was ready already, or when there is
    // nothing to cut, as for a list row without a picture.
    viewport()->update(visualRect(row));
}

void MediaCollectionView::redrawRow(const std::string& id) {
    CollectionDataSource* source = geometry_.source();
    if (!source) return;
    const int row = source->rowOf(id);
    if (row < 0) return;
    const QRect rect = visualRect(row);
    // A cell out of view is skipped; it finds its cut when it scrolls in and is painted.
    if (rect.intersects(viewport()->rect())) viewport()->update(rect);
}

void MediaCollectionView::sampleTiles() {
    auto* stats = ThumbnailStats::shared().get();
    CollectionDataSource* source = geometry_.source();
    if (!stats || !source) return;
    const QRectF visible = visibleArea();
    int counted = 0, blank = 0;
    for (const auto& cell : geometry_.cellsIn(visible)) {
        // Cells less than half visible in height are left out: of a tile 100 high, 49 visible
        // gives 98 and is skipped, while 50 gives 100 and counts.
        if (2 * cell.frame.intersected(visible).height() < cell.frame.height()) continue;
        ++counted;
        // Blank: the cell shows its placeholder although a picture can be had.
        bool missing = false;
        // The aspect is needed only for the call. Cut::none asks for no cut, so that taking a
        // sample adds no work to the scrolling it measures.
        double aspect = 0;
        if (shownPicture(cell.row, source->content(cell.row), cell.frame, PictureCuts::Cut::none, &missing, &aspect).isNull() &&
            !missing)
            ++blank;
    }
    if (counted > 0) stats->frame(counted, blank);
}

void MediaCollectionView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Width and place are both read before relayout, as they describe what was on screen until
    // now. A change of height alone leaves the lines as they were and needs no correction.
    const double before = layout_.width();
    const auto place = currentPlace();
    relayout();
    // A new width moves rows into other lines: the row that was first in view stays first.
    if (std::abs(before - layout_.width()) > 0.5 && place && !places_.isPending())
        if (const auto top = places_.topOf(*place)) verticalScrollBar()->setValue(*top);
    // A kept place that was still waiting is tried again, since the new size also changes how far
    // the view can scroll.
    restorePlace(false);
    thumbnails_.prepareAhead(ThumbnailScheduler::Prepare::now);
}

void MediaCollectionView::scrollContentsBy(int dx, int dy) {
    // The header lies outside the viewport, so scrolling the viewport's pixels does not carry it
    // along.
    if (dx != 0) header_->move(-horizontalScrollBar()->value(), 0);
    if (dy == 0) {
        // A sideways move leaves the same rows in view, so neither the place nor the thumbnail
        // requests change.
        viewport()->scroll(dx, 0);
        return;
    }
    savePlace();
    thumbnails_.schedule();
    // What stays on screen moves as it is; only the strip that scrolls in is drawn.
    if (std::abs(dy) < viewport()->height()) viewport()->scroll(dx, dy);
    else viewport()->update();
    thumbnails_.prepareAhead(ThumbnailScheduler::Prepare::whenMoved);
}

// --- Painting --------------------------------------------------------------------------------

void MediaCollectionView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    CollectionDataSource* source = geometry_.source();
    if (!source) return;
    const QPointF offset = scrollOffset();
    // Only the exposed part is looked up, which after a short scroll is just the strip that came
    // in.
    const QRectF visible = QRectF(event->rect()).translated(offset);
    // From here on the painter works in content coordinates, so frames from the layout are used as
    // they are.
    painter.translate(-offset);
    const QPalette& pal = palette();
    // The viewport fills itself first; a plain colour there is what the cells lie on.
    const QBrush& fill = viewport()->palette().brush(viewport()->backgroundRole());
    // An invalid colour tells the painter that there is no plain ground under the cells.
    const QColor underlay = viewport()->autoFillBackground() && fill.style() == Qt::SolidPattern ? fill.color() : QColor();
    thumbnails_.frameStarts();
    const auto& titles = source->sectionTitles();
    const auto& starts = source->sectionStarts();
    const bool isRow = layout_.style() == BrowserLayout::list;
    for (const auto& element : layout_.elementsIn(visible)) {
        // A negative item marks a section header, whose detail counts the rows up to the next
        // section's start.
        if (element.item < 0) {
            if (std::size_t(element.section) < titles.size()) {
                const std::size_t section = std::size_t(element.section);
                const int end = section + 1 < starts.size() ? starts[section + 1] : source->count();
                painter_.paintHeader(painter, element.frame, QString::fromStdString(titles[section]),
                                     source->sectionDetail(end - starts[section]), pal);
            }
            continue;
        }
        const int row = geometry_.rowOf(element.section, element.item);
        // The layout follows the source only at relayout, so it may still hold a cell for a row
        // that is gone.
        if (row < 0 || row >= source->count()) continue;
        const CellContent& content = source->content(row);
        bool missing = false;
        double aspect = 0;
        const QImage shown = shownPicture(row, content, element.frame, PictureCuts::Cut::now, &missing, &aspect);
        const std::string& id = source->id(row);
        MediaCellPainter::State state{selection_.contains(id), missing, {}, pal, underlay};
        // A name is laid out for cells that stay; at a speed they pass before it is, it would only
        // take the CPUs the frames need.
        if (shown.isNull() && missing && !isRow)
            state.name = shownName(row, content, element.frame, thumbnails_.tooFast() ? PictureCuts::Cut::none : PictureCuts::Cut::now);
        thumbnails_.cellShown(id, !shown.isNull(), missing);
        if (isRow)
            painter_.paintRow(painter, element.frame, content, shown, state, columns_);
        else
            painter_.paintTile(painter, element.frame, content, shown, aspect, state);
    }
}

// --- Selection -------------------------------------------------------------------------------

void MediaCollectionView::setSelection(Selection selection) {
    if (!selection_.assign(std::move(selection))) return;
    // One item chosen elsewhere (the preview stepping on, Show in Library) is brought into view.
    if (const auto row = selection_.singleRow()) scrollToRow(*row);
    // The view repaints without publish, which would send the host's own choice back to it as a
    // change.
    viewport()->update();
}

void MediaCollectionView::selectRow(int row, CollectionSelection::Click click) {
    if (row < 0 || row >= geometry_.count()) return;
    selection_.click(row, click);
    scrollToRow(row);
    publish();
}

void MediaCollectionView::publish() {
    // A click or a range can change cells anywhere in view, the ones just deselected too, so the
    // whole viewport is repainted.
    viewport()->update();
    Q_EMIT selectionChanged(selection_.ids());
}

void MediaCollectionView::moveCurrent(int row, Qt::KeyboardModifiers modifiers) {
    using Move = CollectionSelection::Move;
    // Callers do not check the range: Left on row 0 and End in an empty list both pass -1. So the
    // view scrolls to the current row the selection settled on, not to the one asked for.
    if (!selection_.moveTo(row, modifiers & Qt::ShiftModifier ? Move::extend : Move::select)) return;
    scrollToRow(selection_.current());
    publish();
}

void MediaCollectionView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (!geometry_.source()) return;
    const int row = rowAt(event->position().toPoint());
    const auto modifiers = event->modifiers();
    if (event->button() == Qt::RightButton) {
        // A right click on an unselected row makes it the selection; on a selected one it keeps it.
        if (selection_.pointAt(row)) publish();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    using Click = CollectionSelection::Click;
    // Shift is tested first, because Ctrl held with it adds a range instead of toggling one row.
    const Click kind = modifiers & Qt::ShiftModifier ? (modifiers & Qt::ControlModifier ? Click::addRange : Click::range)
                       : modifiers & Qt::ControlModifier ? Click::toggle
                                                          : Click::only;
    if (selection_.click(row, kind)) publish();
}

// The press has done the selecting; accepting the release keeps it from going on to the parent
// widget.
void MediaCollectionView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

// The second press of a double click arrives here instead of at mousePressEvent, so a quick pair
// of Ctrl-clicks toggles the row once, not twice.
void MediaCollectionView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int row = rowAt(event->position().toPoint());
    if (row >= 0) Q_EMIT previewRequested(geometry_.source()->id(row));
}

void MediaCollectionView::keyPressEvent(QKeyEvent* event) {
    if (!geometry_.source()) return QAbstractScrollArea::keyPressEvent(event);
    const int count = geometry_.count();
    const bool list = layout_.style() == BrowserLayout::list;
    // A list counts as a grid of one column, so Up and Down can use the same steps in both styles.
    const int columns = list ? 1 : layout_.columns();
    const int from = selection_.current();
    const auto modifiers = event->modifiers();
    if (event->matches(QKeySequence::SelectAll)) {
        selection_.selectAll();
        publish();
        return;
    }
    // The menu key itself reaches the view as a context menu event.
    if (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) return keyboardMenu();
    switch (event->key()) {
    case Qt::Key_Escape:
        if (modifiers == Qt::NoModifier && !selection_.ids().empty()) {
            selection_.assign({});
            viewport()->update();
            publish();
            return;
        }
        // With nothing selected, Escape goes on to the base class and may serve a surrounding
        // widget.
        break;
    case Qt::Key_Space:
        // The first selected item in display order is previewed, whichever was clicked last.
        if (const auto ordered = orderedSelection(); !ordered.empty()) {
            Q_EMIT previewRequested(ordered.front());
            return;
        }
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // A held key repeats: one press asks once. Ids the search hides stay selected but are not
        // shown, so they are not what the user means to remove.
        if (event->isAutoRepeat()) return;
        if (auto shown = visibleSelection(); !shown.empty()) {
            Q_EMIT removeRequested(shown);
            return;
        }
        break;
    case Qt::Key_Right:
        // In the list, Left and Right fall through to the base class, which scrolls wide rows
        // sideways.
        if (!list) return moveCurrent(from < 0 ? 0 : from + 1, modifiers);
        break;
    case Qt::Key_Left:
        if (!list) return moveCurrent(from < 0 ? 0 : from - 1, modifiers);
        break;
    // To the item drawn below or above, across section headers.
    case Qt::Key_Down:
        // Adding the column count would go wrong at a short last line. With 4 columns and sections
        // starting at 0 and 5, row 4 stands alone on its line and the item below it is 5, not 8.
        return moveCurrent(from < 0 ? 0 : GridSteps::vertical(geometry_.source()->sectionStarts(), count, columns, from, +1),
                           modifiers);
    case Qt::Key_Up:
        return moveCurrent(from < 0 ? 0 : GridSteps::vertical(geometry_.source()->sectionStarts(), count, columns, from, -1),
                           modifiers);
    case Qt::Key_Home: return moveCurrent(0, modifiers);
    case Qt::Key_End: return moveCurrent(count - 1, modifiers);
    default: break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void MediaCollectionView::contextMenuEvent(QContextMenuEvent* event) {
    CollectionDataSource* source = geometry_.source();
    if (!menuProvider_ || !source) return;
    if (event->reason() != QContextMenuEvent::Mouse) return keyboardMenu();
    // Mouse menus come through the viewport, in its coordinates.
    const int row = rowAt(event->pos());
    if (selection_.pointAt(row)) publish();
    QMenu* menu = menuProvider_(row >= 0 ? std::optional<std::string>(source->id(row)) : std::nullopt, this);
    if (!menu) return;
    // popup returns while the menu is still open, so the menu deletes itself on closing. The
    // provider therefore has to build a new one for each call.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// The menu key and Shift+F10 open the selection's menu at the current cell when it is selected,
// else at the first selected one, as a right click on it would.
void MediaCollectionView::keyboardMenu() {
    CollectionDataSource* source = geometry_.source();
    if (!menuProvider_ || !source) return;
    const int current = selection_.current();
    // The current cell can be unselected, for instance after a Ctrl-click took it out; a menu
    // opened there would not belong to the selection.
    int row = current >= 0 && current < source->count() && selection_.contains(source->id(current)) ? current : -1;
    if (const auto ordered = orderedSelection(); row < 0 && !ordered.empty()) row = source->rowOf(ordered.front());
    QMenu* menu = menuProvider_(row >= 0 ? std::optional<std::string>(source->id(row)) : std::nullopt, this);
    if (!menu) return;
    // Scrolling comes before visualRect is read below, so the menu opens over the cell where it
    // then stands, inside the view.
    if (row >= 0) scrollToRow(row);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(viewport()->mapToGlobal(row >= 0 ? visualRect(row).center() : viewport()->rect().center()));
}

void MediaCollectionView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // Grey pictures are laid on the cell background, so a new palette asks for them again.
    if (event->type() == QEvent::PaletteChange) thumbnails_.schedule();
}

bool MediaCollectionView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && geometry_.source()) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos());
        if (row < 0) {
            // Over empty space a tip left from the last cell is taken away, and the event counts
            // as handled.
            QToolTip::hideText();
            return true;
        }
        const CellContent& content = geometry_.source()->content(row);
        QString text = content.name;
        if (!content.statusHelp.isEmpty()) text += QStringLiteral("\n") + content.statusHelp;
        else if (content.status.value != StatusLabelKind::Case::none)
            text += QStringLiteral("\n") + StatusLabel::text(content.status);
        // Given the cell's rectangle, the tip goes away once the pointer leaves that cell, so it
        // cannot linger over a neighbour.
        QToolTip::showText(help->globalPos(), text, viewport(), visualRect(row));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace shrinkwell
