#pragma once
// The Photos and Videos screens: until a library is read the window's state screens show what stands
// in the way; then the list with its bars. Above both, a toolbar row with the title, grouping, tile
// zoom, filters, the Select menu and the search field (the window's toolbar has the inspector switch).
#include "ui/base/SidebarSection.h"
#include "ui/base/UiContext.h"
#include "appmodel/browser/BrowserFacts.h"
#include "appmodel/browser/PhotoListPage.h"
#include "model/media/MediaKind.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace shrinkwell {

class BrowserFilters;
class BrowserStatusBar;
class BrowserSummaryBar;
class BrowserViewSettings;
class GroupingPicker;
class LibraryStateView;
class MediaListModel;
class MediaListView;
class PhotoScopeBar;
class TileZoomButtons;
class ToolchainBanner;
class WindowState;

class PhotosBrowserView : public QWidget {
    Q_OBJECT
public:
    // `kind`: photo for the Photos screen, video for the Videos screen.
    PhotosBrowserView(const UiContext& context, WindowState& window, MediaKind kind, QWidget* parent = nullptr);
    ~PhotosBrowserView() override;

    BrowserFacts::Filters filters() const;
    QString title() const;
    QString subtitle() const;
    std::string place() const;

    // Replace the selection with the rows that may be queued, every listed row, or none.
    void selectQueueable();
    void selectAll();
    void selectNone();
    // The grouping picker's choice: stored, and a grouped choice sorts by date, newest first.
    void pickGrouping(BrowserGrouping grouping);

    // The parts, for the window and for tests.
    LibraryStateView* states() const { return states_; }
    MediaListView* listView() const { return listView_; }
    BrowserSummaryBar* summaryBar() const { return summary_; }
    BrowserStatusBar* statusBar() const { return status_; }
    GroupingPicker* groupingPicker() const { return grouping_; }
    TileZoomButtons* zoomButtons() const { return zoom_; }
    QToolButton* selectMenu() const { return select_; }
    QLineEdit* searchField() const { return search_; }
    ToolchainBanner* toolchainBanner() const { return banner_; }
    QWidget* notScannedPanel() const { return notScanned_; }
    // The photo list's place while it loads, and the invitation to import into a library without photos.
    QWidget* loadingPanel() const { return loading_; }
    QWidget* noPhotosPanel() const { return noPhotos_; }
    QPushButton* importButton() const { return import_; }

Q_SIGNALS:
    void titleChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isVideo() const { return kind_ == MediaKind::video; }
    QWidget* buildToolbar();
    QWidget* buildListPage();
    void refresh();
    void refreshTitles();
    void refreshToolbar();
    void placeViewControls();
    bool viewControlsWrapped() const;
    void refreshListPage();
    void refreshProfiling();
    void runBenchmarkIfRequested();

    UiContext context_;
    WindowState& window_;
    MediaKind kind_;
    SidebarSection section_;
    MediaListModel& list_;
    BrowserViewSettings& settings_;
    std::string layoutKey_;

    QWidget* toolbar_;
    QHBoxLayout* row_;
    QHBoxLayout* secondRow_; // the line below the toolbar's row, while the view controls wrap
    QVBoxLayout* titles_;
    QLabel* title_;
    QLabel* subtitle_;
    GroupingPicker* grouping_;
    TileZoomButtons* zoom_;
    QToolButton* select_;
    QLineEdit* search_;
    BrowserFilters* filters_;
    LibraryStateView* states_;
    ToolchainBanner* banner_ = nullptr;
    QWidget* notScanned_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* noPhotos_ = nullptr;
    QPushButton* import_ = nullptr;
    PhotoListPage page_;
    PhotoScopeBar* scope_ = nullptr;
    BrowserSummaryBar* summary_ = nullptr;
    MediaListView* listView_ = nullptr;
    BrowserStatusBar* status_ = nullptr;
    QLabel* profilingText_ = nullptr;
    std::vector<Connection> watches_;
};

} // namespace shrinkwell
