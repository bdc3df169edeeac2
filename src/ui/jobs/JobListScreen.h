#pragma once
// The Completed, Failed and Kept As Is sections: a summary or list header, the jobs as tiles or as
// a sortable table (one choice for all job screens), the screen's buttons, the job menu, Delete,
// and the confirmations before a list is cleared or originals move to Recently Deleted.
#include "ui/base/UiContext.h"
#include "ui/base/WindowState.h"
#include "appmodel/DeletionSummary.h"
#include "appmodel/jobs/CompletedTexts.h"
#include "ui/jobs/JobCommands.h"
#include "ui/jobs/JobListSource.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace shrinkwell {

class EmptyState;
class InfoButton;
class JobTableModel;
class JobTableView;
class MediaCollectionView;
class OriginalsMove;
class SavedSummary;
class SymbolLabel;
class ThumbnailSource;

class JobListScreen final : public QWidget {
    Q_OBJECT
public:
    using Scope = JobListSource::Scope;

    JobListScreen(Scope scope, const UiContext& context, WindowState& window, ThumbnailSource* thumbnails = nullptr,
                  QWidget* parent = nullptr);
    ~JobListScreen() override;

    SidebarSection section() const;
    bool showsEmptyState() const;
    bool showsGrid() const;
    void setGrid(bool grid); // stored for every job screen
    JobTableView* table() const { return table_; }
    MediaCollectionView* grid() const { return grid_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* retryAllButton() const { return retryAll_; }
    QWidget* originalsBar() const { return originalsBar_; }
    QPushButton* originalsButton() const { return originalsButton_; }
    QLabel* originalsText() const { return originalsText_; }
    bool isDeleting() const;
    QString subtitle() const;

    // The Completed list's "Move … to Recently Deleted…": refuses while a move runs.
    void askToDeleteOriginals(const std::set<std::string>& ids);
    // Asks, then clears the list.
    void confirmClear();

    // The dialogs, replaced in tests: the confirmation before originals move (true: move), the
    // missing-copies sheet (none: cancelled; true: also those without a copy), and the alert.
    std::function<bool(const DeletionSummary&)> confirmMove;
    std::function<std::optional<bool>(const CompletedTexts::MissingCopies&)> askMissingCopies;
    std::function<void(const QString&)> alert;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void restyle();
    // The listed jobs Retry All puts back: those another run could end differently.
    std::set<std::string> retryableIds() const;
    void refresh();
    // Where the saved space is still held, as the library's Recently Deleted says now.
    void refreshHeld();
    void setSelection(const std::set<std::string>& ids);
    void open(const std::string& id);
    std::optional<MediaSource> previewSource(int row) const;
    // The list's row shown at `place` (0: the top): the table's sorted order, or the tiles' own.
    int rowAt(int place) const;
    // The first place, in the order shown, whose preview shows the item key.
    std::optional<int> placeOfKey(const std::string& key) const;
    void attachNavigator(int row);
    // Selects only the job whose preview shows the item key and scrolls to it; nothing when none does.
    void revealItem(const std::string& key);
    void setTileSize(double side);

    Scope scope_;
    const UiContext& context_;
    WindowState& window_;
    JobCommands commands_;
    JobListSource* source_;
    JobTableModel* model_;
    JobTableView* table_;
    MediaCollectionView* grid_;
    EmptyState* empty_;
    QStackedLayout* stack_;
    QStackedLayout* content_;
    SavedSummary* summary_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QWidget* originalsBar_ = nullptr;
    QLabel* originalsText_ = nullptr;
    QPushButton* originalsButton_ = nullptr;
    QString movedNote_; // what the last move of originals took, said in the bar until the next request
    // Of that, the files no copy carries and Originals does not keep: still said beside the bar's offer
    // of other originals, since a move at the end of a run names them nowhere else.
    QString lostNote_;
    QPushButton* clear_ = nullptr;
    QPushButton* retryAll_ = nullptr;
    QPushButton* folder_ = nullptr;
    QToolButton* gridButton_ = nullptr;
    QToolButton* listButton_ = nullptr;
    QToolButton* smaller_ = nullptr;
    QToolButton* larger_ = nullptr;
    std::unique_ptr<OriginalsMove> originals_;
    std::shared_ptr<const void> navigation_; // keeps this list attached to the preview
    double tileSize_ = 132;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
