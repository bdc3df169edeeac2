#pragma once
// What the collection surface shows, behind an interface so that the media lists and the job
// lists share one surface. Rows are addressed by index in display order and named by id.
#include "appmodel/collection/CollectionRows.h"
#include "appmodel/collection/MediaCellBadge.h"
#include "appmodel/collection/MediaCellMark.h"
#include "appmodel/collection/RowStep.h"
#include "model/media/MediaSource.h"
#include "model/media/StatusLabelKind.h"

#include <QObject>
#include <QString>

#include <string>
#include <vector>

namespace shrinkwell {

// A badge as a cell draws it.
struct CellBadge {
    QString text;
    MediaCellBadge::Tone tone = MediaCellBadge::Tone::feature;
    QString symbol; // empty: none
};

// The texts and marks of one cell.
struct CellContent {
    MediaSource source;
    QString name;
    bool isPhoto = false;
    QString date, duration, resolution, fps, codec, size, estimated, savings;
    double savingsFraction = 0;
    bool hasSavings = false;
    bool isRough = false;
    StatusLabelKind status = StatusLabelKind::none();
    QString statusText; // said in the Status column in place of the status ("Cannot be read"); empty: none
    bool isGray = false; // finished: shown dimmed
    std::vector<CellBadge> badges;
    bool isDimmed = false; // a photo that is kept as it is
    double aspect = 0;     // width over height; 0: the thumbnail's
    QString statusHelp;    // what the status means for this item; empty: nothing to say
    QString chip;     // a finished job's saving ("−12 MB"), in place of the size
    QString chipWide; // the same with its percentage, shown where the tile has room
    bool chipIsSaving = false;
    MediaCellMark mark = MediaCellMark::status;
    std::uint64_t pictureState = 0; // a picture not had is asked again once this changes
};

class CollectionDataSource : public QObject, public CollectionRows {
    Q_OBJECT
public:
    using QObject::QObject;

    // The row's cell, read where it is kept: a frame reads a screen of cells several times over. It
    // holds until the next call of content() or the next change of the rows.
    virtual const CellContent& content(int row) const = 0;
    // The row's thumbnail source alone, for work on many rows at once.
    virtual MediaSource source(int row) const { return content(row).source; }
    // First row of each section ({0} when ungrouped) and their titles (empty when ungrouped).
    virtual const std::vector<int>& sectionStarts() const = 0;
    virtual const std::vector<std::string>& sectionTitles() const = 0;
    // The text after a section title, e.g. "1,204 Photos".
    virtual QString sectionDetail(int itemCount) const = 0;
    virtual bool isPhotos() const = 0;
    // Raised when the rows were put in a new order rather than changed in place (a new sort): the
    // view then starts again at the top.
    virtual int layoutVersion() const { return 0; }

Q_SIGNALS:
    // Values of these rows changed; order and membership did not.
    void rowsUpdated(const std::vector<int>& rows);
    // Rows came, went or moved: lay out again, keep the selection by id and the scroll place.
    void rowsRearranged();
    // Rows added after the last ones (first row, count); the others stayed as they were.
    void rowsAppended(int first, int count);
    // One row comes or goes: announced while the rows are as they were, then once they are as they
    // are, the other rows keeping their order.
    void rowAboutToStep(const shrinkwell::RowStep& step);
    void rowStepped(const shrinkwell::RowStep& step);
    // Everything is new.
    void reset();
};

} // namespace shrinkwell
