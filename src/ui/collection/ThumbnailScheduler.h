#pragma once
// The thumbnail requests of a collection: asked for the cells on screen, given up when they scroll
// away, made ahead of the scroll, and answered only while still current (a generation per request
// drops a late answer for a load given up). Keeps the fill statistics of what was shown.
#include "ui/collection/CollectionGeometry.h"
#include "ui/collection/PictureCuts.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QAbstractScrollArea;

namespace shrinkwell {

class ThumbnailSource;
class ThumbnailService;

class ThumbnailScheduler final : public QObject {
    Q_OBJECT
public:
    // `area` is the scrolled view the cells are shown in; `cuts` cuts pictures made ahead.
    ThumbnailScheduler(const CollectionGeometry& geometry, const BrowserFlowLayout& layout, QAbstractScrollArea& area,
                       PictureCuts& cuts);
    ~ThumbnailScheduler() override;

    void setThumbnails(ThumbnailSource* thumbnails);
    // Gives up every request and what was learnt of the rows (new rows).
    void reset();
    // Pictures at the current side are asked for again (a new layout).
    void forgetMissing() { missing_.clear(); }
    // Visible cells are looked at a frame later; what they lack is asked for then.
    void schedule();
    // The thumbnail side cells ask for now.
    int side() const;
    // The thumbnail at hand for a cell: its own, else the same item at another side. `missing`: no
    // picture can be had at this side.
    QImage image(const std::string& id, const CellContent& content, bool* missing) const;
    // Asks the thumbnails of the area around the visible one to be made ahead, more of it in the
    // direction of travel the faster the list scrolls, and cuts those at hand to their cells.
    // Unless asked for now, it waits until the list moved a third of a screen or half a second
    // passed, and leaves out a look-ahead the list would pass before it could be made.
    enum class Prepare { whenMoved, now };
    void prepareAhead(Prepare when);
    std::size_t pending() const { return loads_.size(); }
    // The list scrolls too fast for anything to be made ahead: cells pass before work for them ends.
    bool tooFast() const { return tooFast_; }

    // One painted frame: called before its cells, then for each cell. Keeps the fill statistics, and
    // which cells were drawn without their picture.
    void frameStarts();
    void cellShown(const std::string& id, bool hasPicture, bool missing);

Q_SIGNALS:
    // A request was answered (null image: none can be had).
    void arrived(const std::string& id, bool hasImage);
    // The list scrolled too fast and has slowed down or stopped.
    void slowed();

private:
    struct Load {
        std::uint64_t ticket = 0;
        int side = 0;
        bool gray = false;
        std::uint64_t generation = 0;
        MediaSource source; // a row may show another item's picture later (a job's copy)
        std::uint64_t state = 0;
    };
    void refresh();
    void answered(const std::string& id, const MediaSource& source, std::uint64_t state, const QImage& image);
    void cancelAll();
    static std::size_t hashOf(const std::string& id) { return std::hash<std::string>()(id); }
    bool wasShown(std::size_t hash) const;
    QRectF visibleArea() const;
    QColor background() const;

    const CollectionGeometry& geometry_;
    const BrowserFlowLayout& layout_;
    QAbstractScrollArea& area_;
    PictureCuts& cuts_;
    ThumbnailSource* thumbnails_ = nullptr;
    ThumbnailService* service_ = nullptr; // the same, when it offers grey variants
    std::unordered_map<std::string, Load> loads_;
    // Ids marked by their 64-bit hashes in one open-addressed table. Looked up for every cell drawn,
    // where a set of strings would chase a node and a string per look-up, and, holding every item
    // of a library without its originals, grow in stretches of milliseconds. Two ids of one hash
    // would only show a cell's name in place of its placeholder.
    class Marks {
    public:
        bool contains(const std::string& id, const MediaSource& source, std::uint64_t state) const;
        void insert(const std::string& id, const MediaSource& source, std::uint64_t state);
        void clear();

    private:
        static std::uint64_t hashOf(const std::string& id, const MediaSource& source, std::uint64_t state);
        std::vector<std::uint64_t> slots_; // 0: empty
        std::size_t count_ = 0;
    };
    Marks missing_; // rows and the items they showed that have no picture at the current side
    // Cells on screen drawn with their placeholder, and since when (for the fill statistics), by the
    // hashes of the ids: a frame of new cells would otherwise copy an id and allocate an entry for each.
    std::unordered_map<std::size_t, qint64> blankSince_;
    const void* statsSeen_ = nullptr;                    // the record they are kept for
    // Visible at the last look, by the hashes of their ids, sorted: a look at every scroll step
    // would otherwise allocate a set entry and copy an id for each visible cell. Two ids of one
    // hash would only make a cell ask one look early.
    std::vector<std::size_t> shownIds_;
    std::vector<std::size_t> visibleIds_; // the look under way; its room is kept between looks
    QElapsedTimer clock_;
    QTimer timer_;
    QTimer settle_;        // prepares once a list scrolled too fast for it slows down
    bool tooFast_ = false; // the last look-ahead was left out for speed
    std::uint64_t generation_ = 0;
    double preparedTop_ = -1;
    double preparedAt_ = 0;
    double scrollSpeed_ = 0; // points per second, positive downwards
};

} // namespace shrinkwell
