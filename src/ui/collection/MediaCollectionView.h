#pragma once
// The grid and list surface of the browser lists: one painted scroll area over a data source. It
// paints what scrolls in and takes the pointer and the keys; the selection, the scroll places, the
// thumbnail requests and the cutting of pictures to their cells are its collaborators' work.
#include "appmodel/collection/CollectionSelection.h"
#include "lists/MediaListModel.h"
#include "ui/collection/BrowserFlowLayout.h"
#include "ui/collection/CollectionDataSource.h"
#include "ui/collection/CollectionGeometry.h"
#include "ui/collection/CollectionPlaces.h"
#include "ui/collection/ListColumns.h"
#include "ui/collection/MediaCellPainter.h"
#include "ui/collection/PictureCuts.h"
#include "ui/collection/ThumbnailScheduler.h"

#include <QAbstractScrollArea>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QMenu;

namespace shrinkwell {

class ThumbnailSource;
class ListHeader;

class MediaCollectionView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Selection = CollectionSelection::Ids;
    // Builds the context menu for the row under the pointer (none: empty space), after the
    // selection was brought to it; null: no menu.
    using MenuProvider = std::function<QMenu*(std::optional<std::string> id, QWidget* parent)>;

    explicit MediaCollectionView(QWidget* parent = nullptr);
    ~MediaCollectionView() override;

    void setDataSource(CollectionDataSource* source);
    CollectionDataSource* dataSource() const { return geometry_.source(); }
    void setThumbnails(ThumbnailSource* thumbnails);
    void setStyle(BrowserLayout style);
    void setTileSize(double side);
    void setSort(MediaSort sort); // shown in the list header
    void setMenuProvider(MenuProvider provider) { menuProvider_ = std::move(provider); }
    // Where scroll places are kept, and under which name this list's place is.
    void setPlaces(std::map<std::string, BrowserPlace>* places, std::string name);

    BrowserLayout style() const { return layout_.style(); }
    const BrowserFlowLayout& flowLayout() const { return layout_; }
    const ListColumns& columns() const { return columns_; }

    const Selection& selection() const { return selection_.ids(); }
    // From the host: no selectionChanged. A single listed item is scrolled into view.
    void setSelection(Selection selection);
    // Selects the row as a click of that kind would (toggle: a Ctrl-click), for assistive technology.
    void selectRow(int row, CollectionSelection::Click click);
    // The selected ids in display order.
    std::vector<std::string> orderedSelection() const { return selection_.ordered(); }
    // The selected ids that are listed now (a search may hide some).
    Selection visibleSelection() const { return selection_.listed(); }

    // The cell rectangle of a row in viewport coordinates (empty when not listed).
    QRect visualRect(int row) const;
    int rowAt(const QPoint& viewportPoint) const; // -1: none
    void scrollToRow(int row);
    void savePlace();
    // Scrolls to the list's kept place once its row is there (see CollectionPlaces::restore).
    bool restorePlace(bool isNewList);
    // Tests run the wait for a kept place on a clock of their own.
    void setPlaceClock(CollectionPlaces::Clock clock) { places_.setClock(std::move(clock)); }
    // The thumbnail side cells ask for now.
    int thumbnailSide() const { return thumbnails_.side(); }
    // The sort after a click on `key`: the same key turns round; another starts ascending for
    // name, codec and status, descending for the rest.
    static MediaSort nextSort(const MediaSort& current, MediaSortKey key);
    // Thumbnail requests under way (for tests and the benchmark).
    std::size_t pendingThumbnails() const { return thumbnails_.pending(); }
    // While the scroll benchmark runs: one sample of the tiles at least half visible and how many of
    // them still wait for their picture.
    void sampleTiles();
    // Cut pictures being made (for tests).
    int picturesBeingCut() const { return cuts_.underWay(); }

Q_SIGNALS:
    void selectionChanged(const std::set<std::string>& selection);
    void previewRequested(const std::string& id);
    void removeRequested(const std::set<std::string>& ids);
    // A column title was clicked: the sort the list should take.
    void sortRequested(const MediaSort& sort);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    void updateScrollBars();
    void rowsUpdated(const std::vector<int>& rows);
    void rowsRearranged();
    void sourceReset();
    double scrollTop() const;
    // Where the shown part of the content starts: rows wider than the list scroll sideways.
    QPointF scrollOffset() const;
    QRectF visibleArea() const; // in content coordinates
    std::optional<BrowserPlace> currentPlace() const;
    // The cut picture the cell shows (null: its placeholder), asking for the cut as `cut` says.
    QImage shownPicture(int row, const CellContent& content, const QRectF& frame, PictureCuts::Cut cut, bool* missing,
                        double* aspect);
    // The laid-out name a tile without a picture shows (null: none, or still being laid out).
    QImage shownName(int row, const CellContent& content, const QRectF& frame, PictureCuts::Cut cut);
    void arrived(const std::string& id, bool hasImage);
    void redrawRow(const std::string& id);
    void moveCurrent(int row, Qt::KeyboardModifiers modifiers);
    void keyboardMenu();
    void publish();

    BrowserFlowLayout layout_;
    CollectionGeometry geometry_{layout_};
    ListColumns columns_;
    MediaCellPainter painter_;
    ListHeader* header_ = nullptr;
    MenuProvider menuProvider_;
    CollectionSelection selection_;
    CollectionPlaces places_{geometry_};
    PictureCuts cuts_;
    ThumbnailScheduler thumbnails_{geometry_, layout_, *this, cuts_};
    int shownLayoutVersion_ = 0; // the order shown; a new one starts at the top
};

} // namespace shrinkwell
