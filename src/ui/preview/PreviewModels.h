#pragma once
// The preview's Qt-free models for the widgets. The comparison model has a member named `slots`,
// which Qt defines as a keyword macro: the models are included with the macro lifted.
#ifdef slots
#define SHRINKWELL_PREVIEW_SLOTS_LIFTED
#undef slots
#endif
#include "appmodel/preview/PhotoStageCaption.h"
#include "appmodel/preview/PreviewController.h"
#ifdef SHRINKWELL_PREVIEW_SLOTS_LIFTED
#define slots Q_SLOTS
#undef SHRINKWELL_PREVIEW_SLOTS_LIFTED
#endif
