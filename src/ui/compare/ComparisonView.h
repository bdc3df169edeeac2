#pragma once
// The content of a Compare window: it resolves the request's video, shows the setup screen, and
// once every sample is ready the stage of columns playing in step. It owns the window's comparison
// for as long as the window lives and stops it (deleting the samples) when the window closes;
// minimising or hiding the window keeps it.
#include "appmodel/compare/ComparisonRequest.h"
#include "appmodel/compare/ComparisonSession.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace shrinkwell {

class ComparisonSetupScreen;
class ComparisonStage;
class ThumbnailSource;
struct UiContext;

class ComparisonView : public QWidget {
    Q_OBJECT

public:
    // What a view is built from; `forWindow` gives the application's.
    struct Parts {
        MainQueue* main = nullptr;
        std::unique_ptr<ComparisonModel> comparison;
        ComparisonSession::Queueing queueing;
        // Answers once on the main thread, with none when the source no longer has an item.
        std::function<void(const MediaSource&, std::function<void(std::optional<MediaItem>)>)> resolve;
        ThumbnailSource* thumbnails = nullptr;
    };
    static Parts forWindow(const UiContext& context, ThumbnailSource* thumbnails);

    ComparisonView(ComparisonRequest request, Parts parts, QWidget* parent = nullptr);
    ~ComparisonView() override;

    ComparisonSession& session() { return *session_; }
    ComparisonSetupScreen* setupScreen() const { return setup_; }
    ComparisonStage* stage() const { return stage_; }
    // The page shown: waiting, unavailable, setup or stage.
    QWidget* currentPage() const;
    QWidget* unavailablePage() const { return unavailable_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    bool isInThisWindow(QObject* object) const;

    Parts parts_;
    std::unique_ptr<ComparisonSession> session_;
    bool resolving_ = false;
    QStackedWidget* pages_;
    QWidget* waiting_;
    QWidget* unavailable_;
    QScrollArea* setupScroll_;
    ComparisonSetupScreen* setup_;
    ComparisonStage* stage_;
    std::vector<Connection> watches_;
    // Answers of the item resolution that arrive after the window closed find it gone.
    std::shared_ptr<ComparisonView*> alive_ = std::make_shared<ComparisonView*>(this);
};

} // namespace shrinkwell
