#pragma once
// The Local Files screen: the video files added from disk in the browser frame, or a drop
// invitation while there are none. Files come in by drops, by "Add Files…" and by the menu
// command; they are never changed here.
#include "ui/base/UiContext.h"
#include "runtime/Signal.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace shrinkwell {

class BrowserStatusBar;
class BrowserSummaryBar;
class BrowserViewSettings;
class LocalLibrary;
class MediaListModel;
class MediaListView;
class TileZoomButtons;
class ToolchainBanner;
class WindowState;

class LocalFilesView : public QWidget {
    Q_OBJECT
public:
    LocalFilesView(const UiContext& context, WindowState& window, QWidget* parent = nullptr);
    ~LocalFilesView() override;

    bool isEmptyStateShown() const;
    bool isDropHighlighted() const { return targeted_; }

    // Hands dropped or chosen files and folders to the local-files list; false for none.
    bool addPaths(const QStringList& paths);
    // Runs the file chooser and adds what was chosen.
    void addFiles();
    // Takes the "file:" ids off the list and every given id out of the selection.
    void remove(const std::set<std::string>& ids);

    // Replaces the file chooser (tests).
    using Chooser = std::function<QStringList(QWidget* parent)>;
    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }
    // Says why added files were not listed, one sentence each; a window-modal message unless replaced (tests).
    std::function<void(const QString& text)> alert;

    MediaListView* listView() const { return listView_; }
    BrowserSummaryBar* summaryBar() const { return summary_; }
    BrowserStatusBar* statusBar() const { return status_; }
    TileZoomButtons* zoomButtons() const { return zoom_; }
    QToolButton* addFilesButton() const { return add_; }
    QLineEdit* searchField() const { return search_; }
    ToolchainBanner* toolchainBanner() const { return banner_; }
    // "Reading 3 files"; empty while nothing is being read.
    QString probingText() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildToolbar();
    QWidget* buildEmptyState();
    QWidget* buildListPage();
    void refresh();
    void setTargeted(bool targeted);
    void paintIcons();

    UiContext context_;
    WindowState& window_;
    MediaListModel& list_;
    // The model's local files; none without a model.
    LocalLibrary* local_;
    BrowserViewSettings& settings_;
    Chooser chooser_;
    bool targeted_ = false;

    TileZoomButtons* zoom_;
    QToolButton* add_;
    QLineEdit* search_;
    QStackedWidget* stack_;
    ToolchainBanner* banner_;
    BrowserSummaryBar* summary_;
    MediaListView* listView_;
    BrowserStatusBar* status_;
    QLabel* probing_;
    QLabel* emptyIcon_;
    QPushButton* emptyAdd_;
    QWidget* highlight_;
    std::vector<Connection> watches_;
};

} // namespace shrinkwell
