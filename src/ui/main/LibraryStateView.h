#pragma once
// What stands between the user and a browsable library, as one widget: the welcome screen while no
// library is open, the no-access screen when it cannot be read, the scan progress during a scan in
// the foreground, "Opening library…" while the saved scan loads, the scan prompt when nothing has
// been read, and else the list the host hands in. It follows the model itself.
#include "ui/base/UiContext.h"
#include "appmodel/AppModel.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <vector>

class QStackedWidget;

namespace shrinkwell {

class NoPhotosAccessView;
class ScanLibraryPrompt;
class ScanProgressView;
class WelcomeView;

enum class LibraryState { welcome, noAccess, scanning, opening, list, scanPrompt };

// The state to show, the first condition that holds deciding.
LibraryState libraryStateOf(AppModel::AuthorizationStatus authorization, bool isScanning, bool isOpeningCache,
                            bool hasLibrary);
LibraryState libraryStateOf(const AppModel& model);

class LibraryStateView : public QWidget {
    Q_OBJECT
public:
    // `list`: the host's list screen, shown in the list state (taken over; may be set later).
    explicit LibraryStateView(const UiContext& context, QWidget* list = nullptr, QWidget* parent = nullptr);
    ~LibraryStateView() override;

    void setListWidget(QWidget* list);
    LibraryState state() const { return state_; }
    bool showsList() const { return state_ == LibraryState::list; }
    // The page shown now.
    QWidget* currentPage() const;

    WelcomeView* welcome() const { return welcome_; }
    NoPhotosAccessView* noAccess() const { return noAccess_; }
    ScanLibraryPrompt* scanPrompt() const { return scanPrompt_; }
    ScanProgressView* scanProgress() const { return scanProgress_; }

Q_SIGNALS:
    void stateChanged(shrinkwell::LibraryState state);

protected:
    // Each time it is shown with access, the saved scan is opened when nothing is loaded yet.
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    QWidget* pageOf(LibraryState state) const;

    UiContext context_;
    QStackedWidget* pages_ = nullptr;
    WelcomeView* welcome_ = nullptr;
    NoPhotosAccessView* noAccess_ = nullptr;
    ScanProgressView* scanProgress_ = nullptr;
    QWidget* opening_ = nullptr;
    ScanLibraryPrompt* scanPrompt_ = nullptr;
    QWidget* list_ = nullptr;
    QWidget* emptyList_ = nullptr;
    LibraryState state_ = LibraryState::welcome;
    std::vector<Connection> connections_;
};

} // namespace shrinkwell
