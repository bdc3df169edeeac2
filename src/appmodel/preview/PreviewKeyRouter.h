#pragma once
// The keys of one preview: back out of zoom or close, step through the list, queue, choose a
// quality row, zoom, and hold a digit in the loupe to see one version alone. The host hands it the
// key presses and releases of its own window and swallows what it consumes. Main thread only.
#include "appmodel/preview/PreviewZoomModel.h"

#include <functional>
#include <optional>
#include <string>

namespace shrinkwell {

class PreviewKeyRouter {
public:
    struct Key {
        enum class Type { press, release };
        enum class Code { other, space, escape, left, up, right, down, returnKey, enter };
        Type type = Type::press;
        Code code = Code::other;
        std::string text; // the characters without modifiers, lower-cased
        bool ctrl = false, alt = false, meta = false, shift = false;
        bool isAutoRepeat = false;
    };

    PreviewKeyRouter(PreviewZoomModel& zoom) : zoom_(zoom) {}

    std::function<void()> close;
    std::function<void(int delta)> step;
    std::function<void()> enqueue;
    std::function<void(int number)> choose;
    std::function<bool()> canZoom;
    std::function<bool()> canLoupe;
    // The loupe slot whose key cap shows `number`; none when no slot carries it.
    std::function<std::optional<int>(int number)> slotWithKey;
    std::function<void()> beep;

    // True when the key was consumed.
    bool handle(const Key& key);

private:
    void refuse() const;

    PreviewZoomModel& zoom_;
};

} // namespace shrinkwell
