#pragma once
// A window's state over an application model, as a browser screen gets them from the shell.
#include "ui/base/UiContext.h"
#include "ui/base/WindowState.h"
#include "shell/ShellTestSupport.h"

namespace shrinkwell::test {

struct BrowserHarness : ModelHarness {
    WindowState window{main, nullptr};
    UiContext context{.mainQueue = &main, .model = model.get(), .settings = &settings, .jobs = &model->jobs(),};
};

} // namespace shrinkwell::test
