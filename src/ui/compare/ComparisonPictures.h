#pragma once
// The pictures of every column of a comparison: stacked with one in front (flip), or in a grid
// (side by side), each with its badge. Switching the column in front only changes the stacking, so
// no player is paused, sought or restarted for it.
#include "appmodel/compare/ComparisonModel.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;

namespace shrinkwell {

class ModelPlayerSurface;
class PlayerView;

class ComparisonPictures : public QWidget {
    Q_OBJECT

public:
    explicit ComparisonPictures(QWidget* parent = nullptr);
    ~ComparisonPictures() override;

    // New columns: a view per slot, each holding on to its player while it shows it.
    void setColumns(const std::vector<ComparisonModel::Slot>& columns);
    // `shown` is the column in front in the flip layout.
    void arrange(bool sideBySide, std::optional<std::size_t> shown);
    std::size_t count() const { return columns_.size(); }
    PlayerView* view(std::size_t column) const;
    QLabel* badge(std::size_t column) const;
    // The badge's text of a slot: the quality word over the file's detail.
    static QString badgeText(const ComparisonModel::Slot& slot);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Column;
    void place();

    std::vector<std::unique_ptr<Column>> columns_;
    bool sideBySide_ = false;
    std::optional<std::size_t> shown_;
};

} // namespace shrinkwell
