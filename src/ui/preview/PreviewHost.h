#pragma once
// What both hosts of a preview (the Preview window and the main window's viewer) make alike: the
// controller wired to the program's player, thumbnails, library and tools.
#include "appmodel/preview/PreviewController.h"

#include <memory>

namespace shrinkwell {

struct UiContext;

namespace PreviewHost {

std::unique_ptr<PreviewController> makeController(const UiContext& context, const MediaSource& source);

} // namespace PreviewHost

} // namespace shrinkwell
