#include "ui/collection/MediaCollectionView.h"

#include "appmodel/thumbnails/ThumbnailProvider.h"
#include "appmodel/thumbnails/ThumbnailStats.h"
#include "ui/collection/ListHeader.h"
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
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(40);
    header_ = new ListHeader(columns_, this);
    header_->hide();
    connect(header_, &ListHeader::sortRequested, this,
            [this](MediaSortKey key) { Q_EMIT sortRequested(nextSort(header_->sort(), key)); });
    // A cell waits a frame before asking, so cells that scroll straight past start no work.
    loadTimer_.setSingleShot(true);
    loadTimer_.setInterval(16);
    connect(&loadTimer_, &QTimer::timeout, this, &MediaCollectionView::refreshLoads);
    clock_.start();
    layout_.setStyle(BrowserLayout::grid);
}

MediaCollectionView::~MediaCollectionView() {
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

QImage MediaCollectionView::imageFor(int row, const CellContent& content, bool* missing) {
    *missing = false;
    if (!thumbnails_) return {};
    const int side = thumbnailSide();
    const std::string& id = source_->id(row);
    const QColor background = palette().color(QPalette::Base);
    QImage image = content.isGray && service_ ? service_->cachedGray(content.source, side, background)
                                              : thumbnails_->cached(content.source, side);
    auto* stats = ThumbnailStats::shared().get();
    if (!image.isNull()) {
        if (stats) {
            if (auto it = blankSince_.find(id); it != blankSince_.end()) {
                stats->waited(double(clock_.elapsed() - it->second));
                blankSince_.erase(it);
            }
        }
        return image;
    }
    *missing = missing_.count(id) > 0;
    // While it loads: the same item at another side. A grey cell shows nothing rather than colour.
    if (service_ && !content.isGray) image = service_->placeholder(content.source, side);
    if (stats && image.isNull() && !*missing && !blankSince_.count(id)) blankSince_[id] = clock_.elapsed();
    return image;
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
    if (row >= 0) viewport()->update(visualRect(row));
}

// --- Painting --------------------------------------------------------------------------------

void MediaCollectionView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    if (!source_) return;
    const double top = scrollTop();
    const QRectF visible = QRectF(event->rect()).translated(0, top);
    painter.translate(0, -top);
    const QPalette& pal = palette();
    const auto& titles = source_->sectionTitles();
    const auto& starts = source_->sectionStarts();
    int counted = 0, blank = 0;
    const QRectF visibleArea(0, top, layout_.width(), viewport()->height());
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
        const QImage image = imageFor(row, content, &missing);
        MediaCellPainter::State state{selected_.count(source_->id(row)) > 0, missing, pal};
        const bool isRow = layout_.style() == BrowserLayout::list;
        // The item's own shape, else the picture's once it is there.
        const double aspect = content.aspect > 0 ? content.aspect
                              : image.isNull()   ? 0
                                                 : double(image.width()) / std::max(image.height(), 1);
        const QPixmap shown = image.isNull() ? QPixmap() : picture(image, MediaCellPainter::pictureRect(isRow, element.frame, aspect).size(), isRow);
        if (isRow)
            painter_.paintRow(painter, element.frame, content, shown, state, columns_);
        else
            painter_.paintTile(painter, element.frame, content, shown, aspect, state);
        if (2 * element.frame.intersected(visibleArea).height() >= element.frame.height()) {
            ++counted;
            if (image.isNull() && !missing) ++blank;
        }
    }
    if (auto* stats = ThumbnailStats::shared().get(); stats && event->rect() == viewport()->rect()) stats->frame(counted, blank);
}

QPixmap MediaCollectionView::picture(const QImage& image, QSizeF size, bool row) {
    // Scaled and rounded once per picture and size, so a frame only copies pixels. The service
    // wraps the provider's pixels in a new QImage on every look-up, so the pixels' address names
    // the picture; the entry holds those pixels, so the address cannot pass to another picture.
    const QString key = QStringLiteral("%1|%2x%3").arg(quintptr(image.constBits())).arg(size.width()).arg(size.height());
    if (const Picture* cached = pictures_.object(key)) return cached->cut;
    auto* made = new Picture{image, MediaCellPainter::cutPicture(image, size, MediaCellPainter::cornerRadius(row), devicePixelRatioF())};
    const QPixmap copy = made->cut;
    pictures_.insert(key, made, int(std::max<qint64>(qint64(copy.width()) * copy.height() * 4 / 1024, 1)));
    return copy;
}

void MediaCollectionView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const double before = layout_.width();
    relayout();
    if (std::abs(before - layout_.width()) > 0.5) restorePlace();
}

void MediaCollectionView::scrollContentsBy(int, int) {
    savePlace();
    scheduleLoads();
    viewport()->update();
}

// --- Selection -------------------------------------------------------------------------------

void MediaCollectionView::setSelection(Selection selection) {
    if (selection == selected_) return;
    selected_ = std::move(selection);
    viewport()->update();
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
    switch (event->key()) {
    case Qt::Key_Space:
        if (const auto ordered = orderedSelection(); !ordered.empty()) {
            Q_EMIT previewRequested(ordered.front());
            return;
        }
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (!selected_.empty()) {
            Q_EMIT removeRequested(selected_);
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

void MediaCollectionView::contextMenuEvent(QContextMenuEvent* event) {
    if (!menuProvider_ || !source_) return;
    // Mouse menus come through the viewport, in its coordinates; the menu key has no row.
    const int row = event->reason() == QContextMenuEvent::Mouse ? rowAt(event->pos()) : -1;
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
