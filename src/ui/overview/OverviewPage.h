#pragma once
// The detail of the main window's Overview section. The main window's library states come first
// (welcome, no access, scanning, scan prompt); with a library it shows the figures as a headline and a card each for videos and photos, and
// below them whether originals are saved to a folder. The figures live in the model's store, shared by
// every overview page, so coming back shows the last ones at once.
#include "ui/base/UiContext.h"
#include "appmodel/overview/OverviewActions.h"
#include "appmodel/overview/OverviewStore.h"
#include "runtime/Signal.h"
#include "ui/main/LibraryStateView.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace shrinkwell {

class OverviewCard;
class OverviewHeadline;
class RecentlyDeletedLine;

class OverviewPage : public QWidget {
    Q_OBJECT

public:
    // The page over the model's overview store.
    explicit OverviewPage(const UiContext& context, QWidget* parent = nullptr);
    OverviewPage(const UiContext& context, OverviewStore& store, QWidget* parent = nullptr);
    ~OverviewPage() override;

    LibraryState libraryState() const { return library_->state(); }
    // A library is shown and its figures are there (else a busy indicator stands in their place).
    bool showsFigures() const;
    OverviewHeadline* headline() const { return headline_; }
    OverviewCard* videoCard() const { return videoCard_; }
    OverviewCard* photoCard() const { return photoCard_; }
    QWidget* rescanCard() const { return rescanCard_; }
    RecentlyDeletedLine* recentlyDeletedLine() const { return recentlyDeleted_; }
    QButtonGroup* originalsChoice() const { return originalsChoice_; }
    // What the queued originals will take in Originals; hidden when nothing queued keeps one.
    QLabel* archiveForecast() const { return archiveForecast_; }

    // The confirmation's title for adding `adding` of a line's items, and its message.
    QString confirmationTitle(const OverviewData::Line& line, int adding) const;
    QString confirmationMessage(const OverviewData::Line& line) const;
    // Queues the line without asking; what came of it is reported to `reported` (tests) or shown.
    void enqueue(const OverviewData::Line& line);
    void enqueue(OverviewActions::AddPlan plan);
    void showLine(const OverviewData::Line& line);
    // Replaces the confirmation and the outcome notice (tests): answers whether to queue, and hears
    // the notice's title and text.
    void setDialogs(std::function<bool(const QString& title, const QString& message, const QString& accept)> confirm,
                    std::function<void(const QString& title, const QString& text)> notify);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshFigures();
    void rebuildFigures();
    void refreshOriginals();
    void refreshArchiveForecast();
    void confirm(const OverviewData::Line& line);
    // The next slice of the plan being worked out, then its question.
    void planTurn();
    void ask(OverviewActions::AddPlan plan, const OverviewData::Line& line);
    enum class Card : bool { videos, photos };
    QString cardInfo(Card card, bool isRough) const;
    QWidget* makeOriginalsBlock();

    UiContext context_;
    OverviewStore& store_;
    LibraryStateView* library_;
    QStackedWidget* pages_; // busy indicator, figures
    QWidget* figuresPage_;
    QVBoxLayout* figuresColumn_;
    QWidget* figures_ = nullptr;
    OverviewHeadline* headline_ = nullptr;
    OverviewCard* videoCard_ = nullptr;
    OverviewCard* photoCard_ = nullptr;
    QWidget* rescanCard_ = nullptr;
    RecentlyDeletedLine* recentlyDeleted_ = nullptr;
    QButtonGroup* originalsChoice_ = nullptr;
    QWidget* originalsWarning_ = nullptr;
    QWidget* originalsInfoHolder_ = nullptr;
    QLabel* archiveForecast_ = nullptr;
    std::function<bool(const QString&, const QString&, const QString&)> confirm_;
    std::function<void(const QString& title, const QString& text)> notify_;
    bool watching_ = false;
    bool forecastStale_ = false; // the queue changed while the page was hidden
    std::vector<Connection> observers_;
    // The add whose question is being worked out; a second click meanwhile asks nothing more.
    std::unique_ptr<OverviewActions::AddPlanner> planner_;
};

} // namespace shrinkwell
