#include "ui/collection/MediaCollectionView.h"

#include "appmodel/thumbnails/ThumbnailProvider.h"
#include "appmodel/thumbnails/ThumbnailStats.h"
#include "ui/collection/CollectionScrollBar.h"
#include "ui/collection/ListHeader.h"
#include "ui/collection/MediaCollectionAccessible.h"
#include "ui/collection/ThumbnailService.h"
#include "ui/kit/StatusLabel.h"
#include "ui/kit/ThumbnailSource.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace shrinkwell {

MediaCollectionView::MediaCollectionView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("MediaCollectionScroll"));
    MediaCollectionAccessible::install();
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new CollectionScrollBar(this));
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(40);
    header_ = new ListHeader(columns_, this);
    header_->hide();
    connect(header_, &ListHeader::sortRequested, this,
            [this](MediaSortKey key) { Q_EMIT sortRequested(nextSort(header_->sort(), key)); });
    // Visible cells are looked at a frame after a change; what they lack is asked for then.
    loadTimer_.setSingleShot(true);
    loadTimer_.setInterval(16);
    connect(&loadTimer_, &QTimer::timeout, this, &MediaCollectionView::refreshLoads);
    clock_.start();
    layout_.setStyle(BrowserLayout::grid);
    // Pictures are scaled and rounded to their cells here, so the main thread only copies them.
    cutters_.setMaxThreadCount(2);
    cutters_.setObjectName(QStringLiteral("Shrinkwell.pictureCuts"));
}

MediaCollectionView::~MediaCollectionView() {
    // Cuts report back to this view: none may still run once it is gone.
    cutters_.clear();
    cutters_.waitForDone();
    if (thumbnails_)
        for (auto& [id, load] : loads_) thumbnails_->cancel(load.ticket);
}

MediaSort MediaCollectionView::nextSort(const MediaSort& current, MediaSortKey key) {
    if (key == current.key) return {key, !current.ascending};
    const bool ascending = key == MediaSortKey::name || key == MediaSortKey::codec || key == MediaSortKey::status;
    return {key, ascending};
}

void MediaCollectionView::setDataSource(CollectionDataSource* source) {
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &CollectionDataSource::rowsUpdated, this, &MediaCollectionView::rowsUpdated);
        connect(source_, &CollectionDataSource::rowsRearranged, this, &MediaCollectionView::rowsRearranged);
        connect(source_, &CollectionDataSource::reset, this, &MediaCollectionView::sourceReset);
    }
    sourceReset();
}

void MediaCollectionView::setThumbnails(ThumbnailSource* thumbnails) {
    if (thumbnails_)
        for (auto& [id, load] : loads_) thumbnails_->cancel(load.ticket);
    loads_.clear();
    missing_.clear();
    thumbnails_ = thumbnails;
    service_ = dynamic_cast<ThumbnailService*>(thumbnails);
    scheduleLoads();
    viewport()->update();
}

void MediaCollectionView::setStyle(BrowserLayout style) {
    if (style == layout_.style()) return;
    savePlace();
    layout_.setStyle(style);
    header_->setVisible(style == BrowserLayout::list);
    setViewportMargins(0, style == BrowserLayout::list ? ListHeader::height : 0, 0, 0);
    missing_.clear();
    relayout();
    restorePlace();
}

void MediaCollectionView::setTileSize(double side) {
    layout_.setMinimumTile(side);
    relayout();
}

void MediaCollectionView::setSort(MediaSort sort) { header_->setSort(sort); }

void MediaCollectionView::setPlaces(std::map<std::string, BrowserPlace>* places, std::string name) {
    if (places == places_ && name == placeName_) return;
    savePlace();
    places_ = places;
    placeName_ = std::move(name);
    restorePlace();
}

// --- Layout ---------------------------------------------------------------------------------

void MediaCollectionView::relayout() {
    const int count = source_ ? source_->count() : 0;
    std::vector<int> counts;
    bool headers = false;
    if (source_) {
        const auto& starts = source_->sectionStarts();
        headers = !source_->sectionTitles().empty();
        for (std::size_t s = 0; s < starts.size(); ++s)
            counts.push_back((s + 1 < starts.size() ? starts[s + 1] : count) - starts[s]);
    }
    layout_.setSections(counts, headers);
    layout_.setWidth(viewport()->width());
    columns_.update(viewport()->width(), source_ && source_->isPhotos());
    header_->setGeometry(0, 0, width(), ListHeader::height);
    header_->update();
    updateScrollBars();
    scheduleLoads();
    viewport()->update();
}

void MediaCollectionView::updateScrollBars() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, int(std::ceil(layout_.totalHeight())) - viewport()->height()));
}

double MediaCollectionView::scrollTop() const { return verticalScrollBar()->value(); }

std::pair<int, int> MediaCollectionView::sectionItem(int row) const {
    const auto& starts = source_->sectionStarts();
    auto it = std::upper_bound(starts.begin(), starts.end(), row);
    const int section = it == starts.begin() ? 0 : int(it - starts.begin()) - 1;
    return {section, row - starts[std::size_t(section)]};
}

int MediaCollectionView::rowOfElement(int section, int item) const {
    return source_->sectionStarts()[std::size_t(section)] + item;
}

QRectF MediaCollectionView::contentRect(int row) const {
    if (!source_ || row < 0 || row >= source_->count()) return {};
    const auto [section, item] = sectionItem(row);
    return layout_.itemFrame(section, item);
}

QRect MediaCollectionView::visualRect(int row) const {
    return contentRect(row).translated(0, -scrollTop()).toAlignedRect();
}

int MediaCollectionView::rowAt(const QPoint& point) const {
    if (!source_) return -1;
    const auto element = layout_.itemAt(QPointF(point) + QPointF(0, scrollTop()));
    if (element.section < 0) return -1;
    const int row = rowOfElement(element.section, element.item);
    return row < source_->count() ? row : -1;
}

void MediaCollectionView::scrollToRow(int row) {
    const QRectF r = contentRect(row);
    if (r.isEmpty()) return;
    const double top = scrollTop(), height = viewport()->height();
    if (r.top() < top) verticalScrollBar()->setValue(int(std::floor(r.top())));
    else if (r.bottom() > top + height) verticalScrollBar()->setValue(int(std::ceil(r.bottom() - height)));
}

int MediaCollectionView::thumbnailSide() const {
    return ThumbnailProvider::sideFor(layout_.style() == BrowserLayout::list, layout_.tile().width());
}

// --- Changes from the data source ------------------------------------------------------------

void MediaCollectionView::rowsUpdated(const std::vector<int>& rows) {
    const double top = scrollTop(), bottom = top + viewport()->height();
    for (int row : rows) {
        const QRectF r = contentRect(row);
        if (r.bottom() >= top && r.top() <= bottom) viewport()->update(r.translated(0, -top).toAlignedRect());
    }
    // A finished item turns grey: its picture is asked for again.
    scheduleLoads();
}

void MediaCollectionView::rowsRearranged() {
    // The first visible row stays where it was; the selection stays by id, wherever rows moved.
    const auto place = currentPlace();
    relayout();
    if (place) {
        if (const int row = source_->rowOf(place->anchor); row >= 0)
            verticalScrollBar()->setValue(int(std::lround(contentRect(row).top() + place->offset)));
    }
    anchor_ = current_ = -1;
    QTimer::singleShot(0, this, [this] { prepareAhead(true); });
}

void MediaCollectionView::sourceReset() {
    for (auto& [id, load] : loads_)
        if (thumbnails_) thumbnails_->cancel(load.ticket);
    loads_.clear();
    missing_.clear();
    blankSince_.clear();
    anchor_ = current_ = -1;
    relayout();
    restorePlace();
    QTimer::singleShot(0, this, [this] { prepareAhead(true); });
}

// --- Scroll places ---------------------------------------------------------------------------

void MediaCollectionView::savePlace() {
    if (!places_ || placeName_.empty() || restoring_) return;
    if (auto place = currentPlace()) (*places_)[placeName_] = *place;
}

std::optional<BrowserPlace> MediaCollectionView::currentPlace() const {
    if (!source_ || source_->count() == 0 || layout_.totalHeight() <= 1) return std::nullopt;
    const double top = scrollTop();
    int best = -1;
    QRectF bestFrame;
    for (const auto& element : layout_.elementsIn(QRectF(0, top, layout_.width(), viewport()->height()))) {
        if (element.item < 0 || element.frame.bottom() <= top) continue;
        const int row = rowOfElement(element.section, element.item);
        if (row >= source_->count()) continue;
        if (best < 0 || row < best) best = row, bestFrame = element.frame;
    }
    if (best < 0) return std::nullopt;
    return BrowserPlace{source_->id(best), top - bestFrame.top()};
}

void MediaCollectionView::restorePlace() {
    if (!source_) return;
    restoring_ = true;
    int value = 0;
    if (places_ && !placeName_.empty()) {
        if (auto it = places_->find(placeName_); it != places_->end()) {
            if (const int row = source_->rowOf(it->second.anchor); row >= 0)
                value = int(std::lround(contentRect(row).top() + it->second.offset));
        }
    }
    verticalScrollBar()->setValue(value);
    restoring_ = false;
}

// --- Thumbnails ------------------------------------------------------------------------------

QImage MediaCollectionView::imageFor(int row, const CellContent& content, bool* missing) const {
    *missing = false;
    if (!thumbnails_) return {};
    const int side = thumbnailSide();
    QImage image = content.isGray && service_ ? service_->cachedGray(content.source, side, palette().color(QPalette::Base))
                                              : thumbnails_->cached(content.source, side);
    if (!image.isNull()) return image;
    *missing = missing_.count(source_->id(row)) > 0;
    // While it loads: the same item at another side. A grey cell shows nothing rather than colour.
    if (service_ && !content.isGray) image = service_->placeholder(content.source, side);
    return image;
}

QImage MediaCollectionView::shownPicture(int row, const CellContent& content, const QRectF& frame, Cut cut, bool* missing,
                                         double* aspect) {
    const QImage image = imageFor(row, content, missing);
    // The item's own shape, else the picture's once it is there.
    *aspect = content.aspect > 0 ? content.aspect : image.isNull() ? 0 : double(image.width()) / std::max(image.height(), 1);
    if (image.isNull()) return {};
    return picture(image, pictureRectOf(frame, content, image).size(), layout_.style() == BrowserLayout::list, source_->id(row), cut);
}

void MediaCollectionView::scheduleLoads() {
    if (!loadTimer_.isActive()) loadTimer_.start();
}

void MediaCollectionView::refreshLoads() {
    if (!source_ || !thumbnails_) return;
    const int side = thumbnailSide();
    const double top = scrollTop();
    const QColor background = palette().color(QPalette::Base);
    std::unordered_set<std::string> wanted, visible;
    auto* stats = ThumbnailStats::shared().get();
    bool deferred = false;
    for (const auto& element : layout_.elementsIn(QRectF(0, top, layout_.width(), viewport()->height()))) {
        if (element.item < 0) continue;
        const int row = rowOfElement(element.section, element.item);
        if (row >= source_->count()) continue;
        const std::string& id = source_->id(row);
        const CellContent content = source_->content(row);
        const bool gray = content.isGray && service_;
        const QImage image = gray ? service_->cachedGray(content.source, side, background)
                                  : thumbnails_->cached(content.source, side);
        visible.insert(id);
        // A cell that comes into view with its picture at hand counts as served from the cache.
        if (stats && !image.isNull() && !shownIds_.count(id) && !blankSince_.count(id)) stats->servedFromCache();
        if (!image.isNull() || missing_.count(id)) continue;
        // A cell asks once it has stayed on screen from one look to the next, so cells that scroll
        // straight past start no work; it keeps its request as long as it stays.
        if (!shownIds_.count(id) && !loads_.count(id)) {
            deferred = true;
            continue;
        }
        wanted.insert(id);
        auto it = loads_.find(id);
        if (it != loads_.end() && it->second.side == side && it->second.gray == gray) continue;
        if (it != loads_.end()) thumbnails_->cancel(it->second.ticket);
        const std::uint64_t generation = ++generation_;
        auto answer = [this, id, generation, alive = QPointer<MediaCollectionView>(this)](QImage image) {
            if (!alive) return;
            // Only the load still current for this id; a late answer of one given up is dropped.
            auto load = loads_.find(id);
            if (load == loads_.end() || load->second.generation != generation) return;
            arrived(id, image);
        };
        loads_[id] = Load{0, side, gray, generation};
        loads_[id].ticket = gray ? service_->requestGray(content.source, side, background, answer)
                                 : thumbnails_->request(content.source, side, answer);
    }
    shownIds_ = std::move(visible);
    if (deferred) scheduleLoads();
    // A cell that left the screen blank waits afresh when it comes back.
    std::erase_if(blankSince_, [&](const auto& entry) { return !shownIds_.count(entry.first); });
    // Give up what scrolled away.
    for (auto it = loads_.begin(); it != loads_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        thumbnails_->cancel(it->second.ticket);
        blankSince_.erase(it->first);
        it = loads_.erase(it);
    }
}

void MediaCollectionView::arrived(const std::string& id, const QImage& image) {
    loads_.erase(id);
    if (image.isNull()) missing_.insert(id);
    if (!source_) return;
    const int row = source_->rowOf(id);
    if (row < 0) return;
    // The picture is cut at once; the cell is drawn when its cut is there.
    if (!image.isNull() && cutting_.size() < mostQueuedCuts) {
        bool missing = false;
        double aspect = 0;
        if (shownPicture(row, source_->content(row), contentRect(row), Cut::now, &missing, &aspect).isNull()) return;
    }
    viewport()->update(visualRect(row));
}

// --- Painting --------------------------------------------------------------------------------

void MediaCollectionView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    if (!source_) return;
    const double top = scrollTop();
    const QRectF visible = QRectF(event->rect()).translated(0, top);
    painter.translate(0, -top);
    const QPalette& pal = palette();
    // The viewport fills itself first; a plain colour there is what the cells lie on.
    const QBrush& fill = viewport()->palette().brush(viewport()->backgroundRole());
    const QColor underlay = viewport()->autoFillBackground() && fill.style() == Qt::SolidPattern ? fill.color() : QColor();
    auto* stats = ThumbnailStats::shared().get();
    // Waits belong to the record they started in: a new one starts with none.
    if (stats != statsSeen_) {
        blankSince_.clear();
        statsSeen_ = stats;
    }
    const auto& titles = source_->sectionTitles();
    const auto& starts = source_->sectionStarts();
    for (const auto& element : layout_.elementsIn(visible)) {
        if (element.item < 0) {
            if (std::size_t(element.section) < titles.size()) {
                const int end = std::size_t(element.section) + 1 < starts.size() ? starts[std::size_t(element.section) + 1]
                                                                                 : source_->count();
                painter_.paintHeader(painter, element.frame, QString::fromStdString(titles[std::size_t(element.section)]),
                                     source_->sectionDetail(end - starts[std::size_t(element.section)]), pal);
            }
            continue;
        }
        const int row = rowOfElement(element.section, element.item);
        if (row >= source_->count()) continue;
        const CellContent content = source_->content(row);
        bool missing = false;
        double aspect = 0;
        const QImage shown = shownPicture(row, content, element.frame, Cut::now, &missing, &aspect);
        MediaCellPainter::State state{selected_.count(source_->id(row)) > 0, missing, pal, underlay};
        const bool isRow = layout_.style() == BrowserLayout::list;
        if (stats) {
            // How long a cell showed its placeholder before its picture.
            const std::string& id = source_->id(row);
            if (auto it = blankSince_.find(id); !shown.isNull() && it != blankSince_.end()) {
                stats->waited(double(clock_.elapsed() - it->second));
                blankSince_.erase(it);
            } else if (shown.isNull() && !missing && it == blankSince_.end()) {
                blankSince_[id] = clock_.elapsed();
            }
        }
        if (isRow)
            painter_.paintRow(painter, element.frame, content, shown, state, columns_);
        else
            painter_.paintTile(painter, element.frame, content, shown, aspect, state);
    }
}

QRectF MediaCollectionView::pictureRectOf(const QRectF& frame, const CellContent& content, const QImage& image) const {
    const bool isRow = layout_.style() == BrowserLayout::list;
    const double aspect = content.aspect > 0 ? content.aspect : double(image.width()) / std::max(image.height(), 1);
    return isRow ? MediaCellPainter::pictureRect(true, frame, 1) : MediaCellPainter::imageRect(frame, aspect);
}

QImage MediaCollectionView::picture(const QImage& image, QSizeF size, bool row, const std::string& id, Cut work) {
    // Scaled and rounded once per picture and size, on a pool thread, so a frame only copies
    // pixels. The service wraps the provider's pixels in a new QImage on every look-up, so the
    // pixels' address names the picture; the entry holds those pixels, so the address cannot pass to
    // another picture while the entry lives.
    const double ratio = devicePixelRatioF();
    const QSize pixels = (size * ratio).toSize();
    const CutKey key{image.constBits(), pixels.width(), pixels.height()};
    if (const Picture* cached = pictures_.object(key)) return cached->cut;
    if (work == Cut::none) return {};
    // Cells that scroll past faster than pictures can be cut keep their placeholder rather than
    // queue cuts without end; pictures of cells on screen go first.
    if (cutting_.contains(key) || pixels.isEmpty()) return {};
    // Cuts ahead leave half the queue to cells on screen.
    if (cutting_.size() >= (work == Cut::ahead ? mostQueuedCuts / 2 : mostQueuedCuts)) {
        if (work == Cut::now) cutsRefused_ = true;
        return {};
    }
    cutting_.insert(key);
    const double radius = MediaCellPainter::cornerRadius(row);
    cutters_.start(
        [this, key, image, size, radius, ratio, id] {
            const QImage cut = MediaCellPainter::cutPicture(image, size, radius, ratio);
            QMetaObject::invokeMethod(this, [this, key, image, cut, id] { pictureCut(key, image, cut, id); }, Qt::QueuedConnection);
        },
        work == Cut::now ? 1 : 0);
    return {};
}

void MediaCollectionView::pictureCut(const CutKey& key, const QImage& source, const QImage& cut, const std::string& id) {
    cutting_.remove(key);
    // Cells turned away while the queue was full ask again once it has room.
    if (cutsRefused_ && cutting_.size() < mostQueuedCuts / 2) {
        cutsRefused_ = false;
        viewport()->update();
    }
    pictures_.insert(key, new Picture{source, cut}, int(std::max<qint64>(qint64(cut.width()) * cut.height() * 4 / 1024, 1)));
    if (!source_) return;
    const int row = source_->rowOf(id);
    if (row < 0) return;
    const QRect rect = visualRect(row);
    if (rect.intersects(viewport()->rect())) viewport()->update(rect);
}

void MediaCollectionView::sampleTiles() {
    auto* stats = ThumbnailStats::shared().get();
    if (!stats || !source_) return;
    const double top = scrollTop();
    const QRectF visibleArea(0, top, layout_.width(), viewport()->height());
    int counted = 0, blank = 0;
    for (const auto& element : layout_.elementsIn(visibleArea)) {
        if (element.item < 0) continue;
        const int row = rowOfElement(element.section, element.item);
        if (row >= source_->count() || 2 * element.frame.intersected(visibleArea).height() < element.frame.height()) continue;
        ++counted;
        // Blank: the cell shows its placeholder although a picture can be had.
        bool missing = false;
        double aspect = 0;
        if (shownPicture(row, source_->content(row), element.frame, Cut::none, &missing, &aspect).isNull() && !missing) ++blank;
    }
    if (counted > 0) stats->frame(counted, blank);
}

void MediaCollectionView::prepareAhead(bool force) {
    if (!source_ || !service_ || source_->count() == 0 || layout_.width() <= 1) return;
    const double top = scrollTop(), h = viewport()->height();
    const double now = clock_.nsecsElapsed() / 1e9, dt = now - preparedAt_;
    if (!force && preparedTop_ >= 0 && std::abs(top - preparedTop_) < h / 3 && dt <= 0.5) return;
    scrollSpeed_ = preparedTop_ >= 0 && dt > 0 && dt < 0.5 ? (top - preparedTop_) / dt * 0.5 + scrollSpeed_ * 0.5 : 0;
    preparedTop_ = top;
    preparedAt_ = now;
    // The visible area, half a screen behind and a look-ahead in the direction of travel.
    const double ahead = std::min(std::max(std::abs(scrollSpeed_) * 0.6, h), 4 * h);
    const QRectF area(0, scrollSpeed_ < 0 ? top - ahead : top - h / 2, layout_.width(), 1.5 * h + ahead);
    const auto elements = layout_.elementsIn(area);
    std::vector<MediaSource> sources;
    sources.reserve(elements.size());
    const int side = thumbnailSide();
    const bool isRow = layout_.style() == BrowserLayout::list;
    const QColor background = palette().color(QPalette::Base);
    // The screen that comes next: its pictures at hand are cut to their cells before it scrolls in.
    const QRectF next(0, scrollSpeed_ < 0 ? top - h : top + h, layout_.width(), h);
    for (const auto& element : elements) {
        if (element.item < 0) continue;
        const int row = rowOfElement(element.section, element.item);
        if (row >= source_->count()) continue;
        sources.push_back(source_->source(row));
        if (!element.frame.intersects(next) || service_->cached(sources.back(), side).isNull()) continue;
        const CellContent content = source_->content(row);
        const QImage image = content.isGray ? service_->cachedGray(content.source, side, background)
                                            : service_->cached(content.source, side);
        if (!image.isNull()) picture(image, pictureRectOf(element.frame, content, image).size(), isRow, source_->id(row), Cut::ahead);
    }
    service_->prepare(sources, side);
}

void MediaCollectionView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const double before = layout_.width();
    relayout();
    if (std::abs(before - layout_.width()) > 0.5) restorePlace();
    prepareAhead(true);
}

void MediaCollectionView::scrollContentsBy(int, int dy) {
    savePlace();
    scheduleLoads();
    // What stays on screen moves as it is; only the strip that scrolls in is drawn.
    if (std::abs(dy) < viewport()->height()) viewport()->scroll(0, dy);
    else viewport()->update();
    prepareAhead(false);
}

// --- Selection -------------------------------------------------------------------------------

void MediaCollectionView::setSelection(Selection selection) {
    if (selection == selected_) return;
    selected_ = std::move(selection);
    // One item chosen elsewhere (the preview stepping on, Show in Library) is brought into view.
    if (selected_.size() == 1 && source_) {
        const int row = source_->rowOf(*selected_.begin());
        if (row >= 0) {
            scrollToRow(row);
            anchor_ = current_ = row;
        }
    }
    viewport()->update();
}

void MediaCollectionView::selectRow(int row, bool toggle) {
    if (!source_ || row < 0 || row >= source_->count()) return;
    const std::string& id = source_->id(row);
    if (!toggle) selected_ = {id};
    else if (!selected_.erase(id)) selected_.insert(id);
    anchor_ = current_ = row;
    scrollToRow(row);
    publish();
}

std::vector<std::string> MediaCollectionView::orderedSelection() const {
    std::vector<std::pair<int, std::string>> rows;
    if (source_)
        for (const auto& id : selected_)
            if (const int row = source_->rowOf(id); row >= 0) rows.emplace_back(row, id);
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (auto& [row, id] : rows) out.push_back(id);
    return out;
}

void MediaCollectionView::publish() {
    viewport()->update();
    Q_EMIT selectionChanged(selected_);
}

void MediaCollectionView::selectRange(int from, int to, bool add) {
    if (!add) selected_.clear();
    for (int row = std::min(from, to); row <= std::max(from, to); ++row) selected_.insert(source_->id(row));
}

void MediaCollectionView::moveCurrent(int row, Qt::KeyboardModifiers modifiers) {
    if (!source_ || source_->count() == 0) return;
    row = std::clamp(row, 0, source_->count() - 1);
    if (modifiers & Qt::ShiftModifier) {
        if (anchor_ < 0) anchor_ = row;
        selectRange(anchor_, row, false);
    } else {
        selected_ = {source_->id(row)};
        anchor_ = row;
    }
    current_ = row;
    scrollToRow(row);
    publish();
}

void MediaCollectionView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (!source_) return;
    const int row = rowAt(event->position().toPoint());
    const auto modifiers = event->modifiers();
    if (event->button() == Qt::RightButton) {
        // A right click on an unselected row makes it the selection; on a selected one it keeps it.
        if (row >= 0 && !selected_.count(source_->id(row))) {
            selected_ = {source_->id(row)};
            anchor_ = current_ = row;
            publish();
        }
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (row < 0) {
        if (!(modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) && !selected_.empty()) {
            selected_.clear();
            publish();
        }
        return;
    }
    const std::string& id = source_->id(row);
    if (modifiers & Qt::ShiftModifier) {
        selectRange(anchor_ >= 0 ? anchor_ : row, row, modifiers & Qt::ControlModifier);
    } else if (modifiers & Qt::ControlModifier) {
        if (!selected_.erase(id)) selected_.insert(id);
        anchor_ = row;
    } else {
        selected_ = {id};
        anchor_ = row;
    }
    current_ = row;
    publish();
}

void MediaCollectionView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void MediaCollectionView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !source_) return;
    const int row = rowAt(event->position().toPoint());
    if (row >= 0) Q_EMIT previewRequested(source_->id(row));
}

void MediaCollectionView::keyPressEvent(QKeyEvent* event) {
    if (!source_) return QAbstractScrollArea::keyPressEvent(event);
    const int count = source_->count();
    const bool list = layout_.style() == BrowserLayout::list;
    const int step = list ? 1 : layout_.columns();
    const int from = current_ >= 0 ? current_ : -1;
    const auto modifiers = event->modifiers();
    if (event->matches(QKeySequence::SelectAll)) {
        selected_.clear();
        for (int row = 0; row < count; ++row) selected_.insert(source_->id(row));
        publish();
        return;
    }
    // The menu key itself reaches the view as a context menu event.
    if (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) return keyboardMenu();
    switch (event->key()) {
    case Qt::Key_Space:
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
        if (!list) return moveCurrent(from < 0 ? 0 : from + 1, modifiers);
        break;
    case Qt::Key_Left:
        if (!list) return moveCurrent(from < 0 ? 0 : from - 1, modifiers);
        break;
    case Qt::Key_Down: return moveCurrent(from < 0 ? 0 : std::min(from + step, count - 1), modifiers);
    case Qt::Key_Up: return moveCurrent(from < 0 ? 0 : std::max(from - step, 0), modifiers);
    case Qt::Key_Home: return moveCurrent(0, modifiers);
    case Qt::Key_End: return moveCurrent(count - 1, modifiers);
    default: break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

MediaCollectionView::Selection MediaCollectionView::visibleSelection() const {
    Selection shown;
    if (!source_) return shown;
    for (const std::string& id : selected_)
        if (source_->rowOf(id) >= 0) shown.insert(id);
    return shown;
}

void MediaCollectionView::contextMenuEvent(QContextMenuEvent* event) {
    if (!menuProvider_ || !source_) return;
    if (event->reason() != QContextMenuEvent::Mouse) return keyboardMenu();
    // Mouse menus come through the viewport, in its coordinates.
    const int row = rowAt(event->pos());
    if (row >= 0 && !selected_.count(source_->id(row))) {
        selected_ = {source_->id(row)};
        anchor_ = current_ = row;
        publish();
    }
    QMenu* menu = menuProvider_(row >= 0 ? std::optional<std::string>(source_->id(row)) : std::nullopt, this);
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// The menu key and Shift+F10 open the selection's menu at the current cell when it is selected,
// else at the first selected one, as a right click on it would.
void MediaCollectionView::keyboardMenu() {
    if (!menuProvider_ || !source_) return;
    int row = current_ >= 0 && current_ < source_->count() && selected_.count(source_->id(current_)) ? current_ : -1;
    if (const auto ordered = orderedSelection(); row < 0 && !ordered.empty()) row = source_->rowOf(ordered.front());
    QMenu* menu = menuProvider_(row >= 0 ? std::optional<std::string>(source_->id(row)) : std::nullopt, this);
    if (!menu) return;
    if (row >= 0) scrollToRow(row);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(viewport()->mapToGlobal(row >= 0 ? visualRect(row).center() : viewport()->rect().center()));
}

void MediaCollectionView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // Grey pictures are laid on the cell background, so a new palette asks for them again.
    if (event->type() == QEvent::PaletteChange) scheduleLoads();
}

bool MediaCollectionView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && source_) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos());
        if (row < 0) {
            QToolTip::hideText();
            return true;
        }
        const CellContent content = source_->content(row);
        QString text = content.name;
        if (!content.statusHelp.isEmpty()) text += QStringLiteral("\n") + content.statusHelp;
        else if (content.status.value != StatusLabelKind::Case::none)
            text += QStringLiteral("\n") + StatusLabel::text(content.status);
        QToolTip::showText(help->globalPos(), text, viewport(), visualRect(row));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace shrinkwell
