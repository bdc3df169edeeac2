#pragma once
// The collection's data source for a media list: follows the list's change sets, redrawing
// changed rows in place and laying out again only when rows come, go or move.
#include "lists/MediaListModel.h"
#include "model/media/MediaType.h"
#include "ui/collection/CollectionDataSource.h"
#include "ui/collection/CollectionSections.h"

#include <vector>

namespace shrinkwell {

class MediaCollectionModel final : public CollectionDataSource {
    Q_OBJECT
public:
    MediaCollectionModel(MediaListModel& list, bool isVideo, QObject* parent = nullptr);

    // The user's choices that change what a cell says: including PNG files and converting RAW
    // photos decide a photo's badges; importing copies into the library decides where a done
    // item's copy is.
    struct Choices {
        bool includePNG = false;
        bool includeRAW = false;
        bool importIntoLibrary = true;
        bool operator==(const Choices&) const = default;
    };
    void setChoices(Choices choices);
    // Sections only in the grid, with a grouping, while the list is sorted by date.
    void setGrouping(BrowserGrouping grouping, bool isGrid);

    int count() const override { return int(rows().size()); }
    const std::string& id(int row) const override { return rows()[std::size_t(row)]->id; }
    int rowOf(const std::string& id) const override;
    // Built once per row value: a painted frame only reads it. In the grid, the texts only list
    // columns show (date, resolution, frame rate, codec) are left empty.
    const CellContent& content(int row) const override;
    MediaSource source(int row) const override { return rows()[std::size_t(row)]->item.source; }
    const std::vector<int>& sectionStarts() const override { return sections_.starts; }
    const std::vector<std::string>& sectionTitles() const override { return sections_.titles; }
    QString sectionDetail(int itemCount) const override;
    bool isPhotos() const override { return !isVideo_; }
    int layoutVersion() const override { return list_.layoutVersion(); }

    MediaListModel& list() { return list_; }
    // The row's newest values.
    const MediaRowPtr& row(int index) const { return rows()[std::size_t(index)]; }

private:
    struct Cached {
        MediaRowPtr row; // the row value it was built from; kept, so its address is not reused
        CellContent content;
    };

    const std::vector<MediaRowPtr>& rows() const { return list_.values().rows(); }
    CellContent make(const MediaRow& row) const;
    void apply(const MediaListChange& change);
    void regroup();

    MediaListModel& list_;
    bool isVideo_;
    BrowserGrouping grouping_ = BrowserGrouping::all;
    bool isGrid_ = false;
    CollectionSections sections_;
    Choices choices_;
    static constexpr std::size_t keptContents = 4096; // cells kept, several screens' worth
    mutable std::vector<Cached> contents_;
    Connection changes_;
};

} // namespace shrinkwell
