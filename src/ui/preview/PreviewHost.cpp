#include "ui/preview/PreviewHost.h"

#include "ui/base/UiContext.h"
#include "appmodel/AppModel.h"
#include "ui/collection/ThumbnailService.h"

#include <QApplication>

namespace shrinkwell::PreviewHost {

std::unique_ptr<PreviewController> makeController(const UiContext& context, const MediaSource& source) {
    AppModel& model = *context.model;
    // The encoders run on workers: they get the tools found now, not the model's live field.
    auto tools = [found = model.toolchain()] { return found; };
    auto controller = std::make_unique<PreviewController>(
        *context.mainQueue, source,
        PreviewController::Services::standard(*context.mainQueue, context.thumbnails->provider(), tools, model.settings().store()));
    controller->beep = [] { QApplication::beep(); };
    controller->session().beep = [] { QApplication::beep(); };
    return controller;
}

} // namespace shrinkwell::PreviewHost
