#pragma once
// The main window's in-window viewer as a preview: the stage over the section's screen, its keys
// (Delete moves a library item to Recently Deleted after our confirmation), and finished jobs'
// results with their originals.
#include "ui/base/UiContext.h"
#include "ui/base/ViewerController.h"
#include "appmodel/preview/PreviewController.h"

#include <QPointer>

#include <memory>

namespace shrinkwell {

class PreviewKeyFilter;
class PreviewStage;
class ViewerModel;

class ViewerPreview : public ViewerController {
public:
    ViewerPreview(const UiContext& context, ViewerModel& viewer);
    // With a controller made elsewhere (tests give it fakes).
    ViewerPreview(const UiContext& context, ViewerModel& viewer, std::unique_ptr<PreviewController> controller);
    ~ViewerPreview() override;

    QWidget* stage() override;
    MediaSource current() const override;
    void show(const MediaSource& source, const std::optional<MediaItem>& item) override;
    void showResult(const EncodeJob& job) override;
    bool leaveZoom() override;
    void close() override;
    PreviewController* preview() override { return controller_.get(); }
    QWidget* makeQualityList(const QString& title) override;

    PreviewController& controller() { return *controller_; }
    // The result of the finished job whose copy `source` names, from the queue as it is now.
    std::optional<ResultViewing> lookUpResult(const MediaSource& source) const;

private:
    bool deleteShown();
    void attachCompletedList(const std::string& key);

    UiContext context_;
    ViewerModel& viewer_;
    std::unique_ptr<PreviewController> controller_;
    QPointer<PreviewStage> stage_;
    PreviewKeyFilter* keys_ = nullptr;
    PreviewNavigator::Attachment completed_;
};

} // namespace shrinkwell
