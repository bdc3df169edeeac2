/*
 * Adapts the media list to the data source that the collection view draws from. Changes in the
 * list arrive through one connection, refresh the date sections and go out as one of three
 * signals: reset, rows rearranged or rows updated. Cell contents are not built on a change but
 * when content() is asked for them, and are kept in a fixed number of slots. Whatever alters how a
 * cell is built, beyond the row itself, must clear those slots.
 */
#include "ui/collection/MediaCollectionModel.h"

#include "appmodel/collection/MediaCellFigures.h"
#include "appmodel/collection/MediaCellStatus.h"
#include "model/media/Format.h"
#include "ui/kit/QtText.h"

#include <cmath>

namespace shrinkwell {

MediaCollectionModel::MediaCollectionModel(MediaListModel& list, bool isVideo, QObject* parent)
    : CollectionDataSource(parent), list_(list), isVideo_(isVideo) {
    changes_ = list_.rowsChanged.connect([this](const MediaListChange& change) { apply(change); });
    regroup();
}

void MediaCollectionModel::setGrouping(BrowserGrouping grouping, bool isGrid) {
    if (grouping == grouping_ && isGrid == isGrid_) return;
    // Contents made for the grid lack the list columns, so they can't serve the list. A change of
    // grouping alone leaves them usable.
    if (isGrid != isGrid_) contents_.clear();
    grouping_ = grouping;
    isGrid_ = isGrid;
    regroup();
    Q_EMIT rowsRearranged();
}

// Sections exist only in the grid, with a grouping chosen and the list sorted by date; under
// another key, rows of one period need not be adjacent.
void MediaCollectionModel::regroup() {
    const bool grouped = isGrid_ && grouping_ != BrowserGrouping::all && list_.sort().key == MediaSortKey::date;
    if (!grouped) {
        sections_ = {};
        return;
    }
    // One date per row in row order, so positions in this vector are row indexes.
    std::vector<TimePoint> dates;
    dates.reserve(rows().size());
    for (const auto& row : rows()) dates.push_back(row->date);
    sections_ = CollectionSections::periods(dates, grouping_);
}

// Sections are rebuilt before the signal goes out, so that receivers read sections matching the
// new rows. A reset outranks the rest, and a rearrangement goes out without a separate list of
// updated rows.
void MediaCollectionModel::apply(const MediaListChange& change) {
    if (change.reset) {
        regroup();
        Q_EMIT reset();
        return;
    }
    if (!change.removed.empty() || !change.inserted.empty() || !change.moved.empty()) {
        regroup();
        Q_EMIT rowsRearranged();
        return;
    }
    std::vector<int> updated;
    for (const std::string& id : change.updated)
        if (const int row = rowOf(id); row >= 0) updated.push_back(row);
    // A new date can move a row into another section only through a move, which came above.
    if (!updated.empty()) Q_EMIT rowsUpdated(updated);
}

// A position beyond the current rows counts as not found, so a result other than -1 can be used as
// an index.
int MediaCollectionModel::rowOf(const std::string& id) const {
    auto at = list_.values().positions().find(id);
    return !at || *at >= rows().size() ? -1 : int(*at);
}

void MediaCollectionModel::setChoices(Choices choices) {
    if (choices == choices_) return;
    choices_ = choices;
    // The choices feed the badges, the dimming and the help text, while the slots are checked only
    // against their row.
    contents_.clear();
    Q_EMIT rowsRearranged();
}

// The index must be within the rows, as it isn't checked. The reference points into a slot: rows 3
// and keptContents + 3 share one, so asking for the second overwrites the first. Copy the content
// to hold it longer.
const CellContent& MediaCollectionModel::content(int index) const {
    const MediaRowPtr& row = rows()[std::size_t(index)];
    // One place per row index, taken over by whichever row is drawn there: a screen of new cells
    // replaces old ones one by one, with no look-up by id and no emptying all at once. The row value
    // it was built from tells whether it still holds.
    if (contents_.empty()) contents_.resize(keptContents);
    Cached& kept = contents_[std::size_t(index) % keptContents];
    if (kept.row != row) {
        kept.row = row;
        kept.content = make(*row);
    }
    return kept.content;
}

CellContent MediaCollectionModel::make(const MediaRow& row) const {
    const MediaItem& item = row.item;
    CellContent content;
    content.source = item.source;
    content.name = qs(row.name());
    content.isPhoto = !isVideo_;
    content.duration = item.duration > Seconds::zero() ? qs(Format::duration(item.duration)) : QStringLiteral("—");
    const DisplayedSize shown = DisplayedSize::of(item);
    content.aspect = shown.aspect();
    // Only list rows show these columns; a scroll through the grid makes a screen of cells a frame.
    if (!isGrid_) {
        // distantPast marks a row without a date and is passed on as no value, as is a frame rate
        // of zero below.
        content.date = qs(Format::date(row.date == distantPast ? std::nullopt : std::optional<TimePoint>(row.date)));
        content.resolution = qs(shown.text());
        content.fps = qs(Format::frameRate(row.fps > 0 ? std::optional<double>(row.fps) : std::nullopt));
        content.codec = row.codec.empty() ? QStringLiteral("—") : qs(Format::codec(row.codec));
    }
    content.size = qs(Format::bytes(row.size));
    const MediaCellFigures figures = MediaCellFigures::of(row);
    content.isRough = figures.isRough;
    content.hasSavings = figures.hasSavings;
    content.estimated = qs(figures.estimated);
    content.savingsFraction = figures.savingsFraction;
    content.savings = qs(figures.savings);
    content.status = row.status;
    content.statusText = qs(MediaCellStatus::unreadable(item).value_or(std::string()));
    content.isGray = row.isFinished();
    for (const MediaCellBadge& badge : MediaCellBadge::of(item, choices_.includePNG, choices_.includeRAW))
        content.badges.push_back({qs(badge.text), badge.tone, qs(badge.symbol.value_or(std::string()))});
    // Only items with photo data can be dimmed, when the current PNG and RAW choices leave them
    // ineligible.
    content.isDimmed = item.photo && !item.photo->eligibility(choices_.includePNG, choices_.includeRAW).isEligible();
    content.statusHelp =
        qs(MediaCellStatus::help(row.status, item, choices_.importIntoLibrary, content.isPhoto).value_or(std::string()));
    return content;
}

QString MediaCollectionModel::sectionDetail(int itemCount) const {
    return qs(isVideo_ ? Format::videos(itemCount) : Format::photos(itemCount));
}

} // namespace shrinkwell
