/*
 * Shows a player view and a text badge for each compared column, either side by side in a grid or
 * stacked with one in front. setColumns() rebuilds the columns and arrange() stores the mode;
 * both, like a resize, end in place(), which sets geometry, stacking and which badges show. The
 * mouse passes through to whatever lies behind.
 */
#include "ui/compare/ComparisonPictures.h"

#include "appmodel/compare/ComparisonSession.h"
#include "ui/kit/Figures.h"
#include "ui/player/ModelPlayerSurface.h"
#include "ui/player/PlayerView.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Typography.h"

#include <QLabel>

namespace shrinkwell {

namespace {

// Room left above a badge for the header bar and the range chip.
constexpr int pictureBadgeTop = 72;
constexpr int pictureGridSpacing = 2;

} // namespace

struct ComparisonPictures::Column {
    // Declared first so it is released last: the surface and the view use it to the end.
    std::shared_ptr<Player> player;
    std::unique_ptr<ModelPlayerSurface> surface;
    PlayerView* view = nullptr;
    QLabel* badge = nullptr;

    // The body runs before the members are released, so the view is gone before the surface it was
    // given, and the surface before the player.
    ~Column() {
        delete view;
        delete badge;
    }
};

ComparisonPictures::ComparisonPictures(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Column is complete only in this source file, so the destructor is defined here. The columns go
// before QWidget deletes its remaining children, so no view or badge is deleted twice.
ComparisonPictures::~ComparisonPictures() = default;

QString ComparisonPictures::badgeText(const ComparisonModel::Slot& slot) {
    // The label reads this as rich text, so both parts are escaped. They go into a single arg()
    // call so that a "%2" within the first is not taken for a placeholder.
    return QStringLiteral("<b>%1</b><br>%2")
        .arg(qs(ComparisonSession::qualityWord(slot.profile)).toHtmlEscaped(), qs(slot.detail).toHtmlEscaped());
}

void ComparisonPictures::setColumns(const std::vector<ComparisonModel::Slot>& columns) {
    columns_.clear();
    for (const auto& slot : columns) {
        auto column = std::make_unique<Column>();
        column->player = slot.player;
        // The surface gets only a reference, which the column's shared pointer keeps valid. Each
        // slot must come with a player.
        column->surface = std::make_unique<ModelPlayerSurface>(*slot.player);
        column->view = new PlayerView(PlayerView::Controls::none, this);
        column->view->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->view->setPlayer(column->surface.get());
        column->badge = new QLabel(badgeText(slot), this);
        column->badge->setFont(Figures::font(Typography::font(TextStyle::caption)));
        column->badge->setStyleSheet(
            "QLabel { color: white; background: rgba(0, 0, 0, 204); border-radius: 6px; padding: 5px 8px; }");
        column->badge->setAccessibleName(qs(slot.title));
        column->view->show();
        columns_.push_back(std::move(column));
    }
    place();
}

void ComparisonPictures::arrange(bool sideBySide, std::optional<std::size_t> shown) {
    sideBySide_ = sideBySide;
    shown_ = shown;
    place();
}

PlayerView* ComparisonPictures::view(std::size_t column) const {
    return column < columns_.size() ? columns_[column]->view : nullptr;
}

QLabel* ComparisonPictures::badge(std::size_t column) const {
    return column < columns_.size() ? columns_[column]->badge : nullptr;
}

void ComparisonPictures::resizeEvent(QResizeEvent*) {
    place();
}

void ComparisonPictures::place() {
    const int n = int(columns_.size());
    if (n == 0) return;
    if (!sideBySide_) {
        // Each view fills the widget, even those behind, so switching the one in front needs only
        // a new stacking order.
        for (auto& column : columns_) {
            column->view->setGeometry(rect());
            column->badge->hide();
        }
        // With no column chosen, or an index past the end, the stacking stays as it was and no
        // badge shows.
        if (shown_ && *shown_ < columns_.size()) {
            auto& front = columns_[*shown_];
            front->view->raise();
            front->badge->adjustSize();
            front->badge->move(8, 8 + pictureBadgeTop);
            front->badge->show();
            front->badge->raise();
        }
        return;
    }
    const int perRow = ComparisonSession::gridColumns(columns_.size());
    // Rows are rounded up: five pictures at three per row give (5 + 2) / 3 = 2 rows.
    const int rows = (n + perRow - 1) / perRow;
    const int cellHeight = (height() - pictureGridSpacing * (rows - 1)) / rows;
    for (int row = 0; row < rows; ++row) {
        const int first = row * perRow, last = std::min(first + perRow, n);
        const int cells = last - first;
        // A short last row shares the full width among its own cells: at 1202 wide, three cells
        // get 399 each and two get 600.
        const int cellWidth = (width() - pictureGridSpacing * (cells - 1)) / cells;
        for (int i = first; i < last; ++i) {
            QRect cell((i - first) * (cellWidth + pictureGridSpacing), row * (cellHeight + pictureGridSpacing), cellWidth, cellHeight);
            auto& column = columns_[std::size_t(i)];
            column->view->setGeometry(cell);
            column->badge->adjustSize();
            column->badge->move(cell.topLeft() + QPoint(8, 8 + pictureBadgeTop));
            column->badge->show();
            // Raised after its view is placed, so the picture cannot cover the badge.
            column->badge->raise();
        }
    }
}

} // namespace shrinkwell
