#pragma once
// The Preview window: one item large, its picture or video on the left and a sidebar with its name,
// facts, quality choices and its place in the queue; it steps through the list that opened it and
// adds the item to the queue. Closing it stops the preview's work and deletes its files.
#include "ui/base/UiContext.h"
#include "appmodel/preview/PreviewController.h"
#include "runtime/Signal.h"

#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QToolBar;
class QVBoxLayout;

namespace shrinkwell {

class SymbolLabel;

class PreviewKeyFilter;
class PreviewQualityList;
class PreviewStage;

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    PreviewWindow(const UiContext& context, const MediaSource& source, QWidget* parent = nullptr);
    // With a controller made elsewhere (tests give it fakes).
    PreviewWindow(const UiContext& context, std::unique_ptr<PreviewController> controller, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    PreviewController& controller() { return *controller_; }
    PreviewStage* stage() const { return stage_; }
    PreviewQualityList* qualityList() const { return quality_; }
    QAction* previousAction() const { return previous_; }
    QAction* nextAction() const { return next_; }
    QPushButton* queueButton() const { return queueButton_; }
    QString footerText() const;
    QString noticeText() const;
    // The window was given another item from outside.
    void showSource(const MediaSource& source);

private:
    void refresh();
    void refreshFooter();
    void rebuildHeader();
    void close();
    void shutDown();

    UiContext context_;
    std::unique_ptr<PreviewController> controller_;
    PreviewStage* stage_;
    QToolBar* toolbar_;
    QAction* previous_;
    QAction* next_;
    QAction* reveal_;
    QAction* openFile_;
    QWidget* progress_;
    QWidget* sidebarContent_;
    QVBoxLayout* header_;
    PreviewQualityList* quality_;
    QWidget* qualityDivider_;
    QWidget* footer_;
    QPushButton* queueButton_;
    SymbolLabel* footerLabel_;
    SymbolLabel* notice_;
    PreviewKeyFilter* keys_;
    bool shutDown_ = false;
    std::vector<Connection> watches_;
};

} // namespace shrinkwell
