#pragma once
// The grid and list surface of the browser lists: one painted scroll area over a data source.
// Only what scrolls in is drawn, by copying pictures cut to their cells on pool threads; thumbnails
// are asked for the visible cells, given up when they scroll away and made ahead of the scroll.
// Selection is a set of row ids, so it survives re-sorting and refreshes.
#include "lists/MediaListModel.h"
#include "ui/collection/BrowserFlowLayout.h"
#include "ui/collection/CollectionDataSource.h"
#include "ui/collection/ListColumns.h"
#include "ui/collection/MediaCellPainter.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

class QMenu;

namespace shrinkwell {

class ThumbnailSource;
class ThumbnailService;
class ListHeader;

// A thumbnail's pixels and the pixel size they are cut to.
struct CutKey {
    const void* bits = nullptr;
    int width = 0;
    int height = 0;
    friend bool operator==(const CutKey&, const CutKey&) = default;
};
inline size_t qHash(const CutKey& key, size_t seed = 0) { return qHashMulti(seed, quintptr(key.bits), key.width, key.height); }

class MediaCollectionView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Selection = std::set<std::string>;
    // Builds the context menu for the row under the pointer (none: empty space), after the
    // selection was brought to it; null: no menu.
    using MenuProvider = std::function<QMenu*(std::optional<std::string> id, QWidget* parent)>;

    explicit MediaCollectionView(QWidget* parent = nullptr);
    ~MediaCollectionView() override;

    void setDataSource(CollectionDataSource* source);
    CollectionDataSource* dataSource() const { return source_; }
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

    const Selection& selection() const { return selected_; }
    // From the host: no selectionChanged. A single listed item is scrolled into view.
    void setSelection(Selection selection);
    // Selects the row as a click would (toggle: as a Ctrl-click), for assistive technology.
    void selectRow(int row, bool toggle);
    // The selected ids in display order.
    std::vector<std::string> orderedSelection() const;
    // The selected ids that are listed now (a search may hide some).
    Selection visibleSelection() const;

    // The cell rectangle of a row in viewport coordinates (empty when not listed).
    QRect visualRect(int row) const;
    int rowAt(const QPoint& viewportPoint) const; // -1: none
    void scrollToRow(int row);
    void savePlace();
    void restorePlace();
    // The thumbnail side cells ask for now.
    int thumbnailSide() const;
    // The sort after a click on `key`: the same key turns round; another starts ascending for
    // name, codec and status, descending for the rest.
    static MediaSort nextSort(const MediaSort& current, MediaSortKey key);
    // Thumbnail requests under way (for tests and the benchmark).
    std::size_t pendingThumbnails() const { return loads_.size(); }
    // While the scroll benchmark runs: one sample of the tiles at least half visible and how many of
    // them still wait for their picture.
    void sampleTiles();
    // Cut pictures being made (for tests).
    int picturesBeingCut() const { return int(cutting_.size()); }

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
    struct Load {
        std::uint64_t ticket = 0;
        int side = 0;
        bool gray = false;
        std::uint64_t generation = 0;
    };

    void relayout();
    // Asks the thumbnails of the area around the visible one to be made ahead, more of it in the
    // direction of travel the faster the list scrolls, and cuts those at hand to their cells.
    // Unless forced, it waits until the list moved a third of a screen or half a second passed.
    void prepareAhead(bool force);
    void updateScrollBars();
    void rowsUpdated(const std::vector<int>& rows);
    void rowsRearranged();
    void sourceReset();
    std::pair<int, int> sectionItem(int row) const;
    int rowOfElement(int section, int item) const;
    QRectF contentRect(int row) const;
    double scrollTop() const;
    // The thumbnail at hand for the row: its own, else the same item at another side.
    QImage imageFor(int row, const CellContent& content, bool* missing) const;
    enum class Cut { none, now, ahead }; // look only; cut first; cut when nothing on screen waits
    // The cut picture the cell shows (null: its placeholder), asking for the cut as `cut` says.
    QImage shownPicture(int row, const CellContent& content, const QRectF& frame, Cut cut, bool* missing, double* aspect);
    void scheduleLoads();
    void refreshLoads();
    void arrived(const std::string& id, const QImage& image);
    std::optional<BrowserPlace> currentPlace() const;
    // The picture cut to its cell, or null while it is being cut off the main thread.
    QImage picture(const QImage& image, QSizeF size, bool row, const std::string& id, Cut work);
    void pictureCut(const CutKey& key, const QImage& source, const QImage& cut, const std::string& id);
    QRectF pictureRectOf(const QRectF& frame, const CellContent& content, const QImage& image) const;
    void moveCurrent(int row, Qt::KeyboardModifiers modifiers);
    void keyboardMenu();
    void selectRange(int from, int to, bool add);
    void publish();

    QPointer<CollectionDataSource> source_;
    ThumbnailSource* thumbnails_ = nullptr;
    ThumbnailService* service_ = nullptr; // the same, when it offers grey variants
    BrowserFlowLayout layout_;
    ListColumns columns_;
    MediaCellPainter painter_;
    ListHeader* header_ = nullptr;
    MenuProvider menuProvider_;
    Selection selected_;
    int anchor_ = -1;
    int current_ = -1;
    std::map<std::string, BrowserPlace>* places_ = nullptr;
    std::string placeName_;
    bool restoring_ = false;
    std::unordered_map<std::string, Load> loads_;
    std::unordered_set<std::string> missing_; // no picture can be had at the current side
    std::unordered_map<std::string, qint64> blankSince_; // for the fill statistics
    const void* statsSeen_ = nullptr;                    // the record they are kept for
    std::unordered_set<std::string> shownIds_;           // visible at the last look
    QElapsedTimer clock_;
    QTimer loadTimer_;
    std::uint64_t generation_ = 0;
    struct Picture {
        QImage source; // keeps the pixels the key names
        QImage cut;
    };
    QCache<CutKey, Picture> pictures_{256 * 1024}; // cut thumbnails, cost in KiB
    QSet<CutKey> cutting_;
    static constexpr int mostQueuedCuts = 256;
    bool cutsRefused_ = false; // a cell on screen found the queue full
    QThreadPool cutters_;
    double preparedTop_ = -1;
    double preparedAt_ = 0;
    double scrollSpeed_ = 0; // points per second, positive downwards
};

} // namespace shrinkwell
