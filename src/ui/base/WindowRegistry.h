#pragma once
// Every secondary window of the application: previews keyed by their item, comparisons keyed by
// their request, and the single originals-layout and settings windows. The shell registers how each
// is built, so the screens that open them need not know the screens they open.
#include "ui/base/KeyedWindows.h"
#include "appmodel/compare/ComparisonRequest.h"
#include "model/media/MediaSource.h"

namespace shrinkwell {

// A window of which there is only ever one.
class SingleWindow {
public:
    using Factory = std::function<QWidget*()>;
    explicit SingleWindow(WindowScene scene) : scene_(std::move(scene)) {}
    void setFactory(Factory factory) { factory_ = std::move(factory); }
    // The window, raised; built on first use. Null without a factory.
    QWidget* open();
    QWidget* window() const { return window_.data(); }

private:
    WindowScene scene_;
    Factory factory_;
    QPointer<QWidget> window_;
};

struct WindowRegistry {
    KeyedWindows<MediaSource> previews{{"Preview", {1100, 640}}};
    KeyedWindows<ComparisonRequest> comparisons{{"Compare", {1280, 760}}};
    SingleWindow originalsLayout{{"Originals Folder Layout", {}}};
    SingleWindow settings{{"Preferences", {}}};
};

} // namespace shrinkwell
