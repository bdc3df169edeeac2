/*
 * Turns key events into calls on the zoom model and the host's callbacks, and reports whether the
 * key was used up. The checks run from the most specific to the most general: Ctrl+Enter, then
 * other modifiers, then digits held in the loupe, and after that presses alone. A release
 * therefore counts just for Ctrl+Enter and for a digit that a loupe slot carries.
 */
#include "appmodel/preview/PreviewKeyRouter.h"

namespace shrinkwell {

namespace {

// "1" to "9" as a number; none for anything else.
std::optional<int> typedDigit(const std::string& text) {
    if (text.size() != 1 || text[0] < '1' || text[0] > '9') return std::nullopt;
    return text[0] - '0';
}

// An unset check counts as no, so a host that installs none gets the beep instead of the zoom.
bool allows(const std::function<bool()>& check) { return check && check(); }

} // namespace

void PreviewKeyRouter::refuse() const {
    if (beep) beep();
}

bool PreviewKeyRouter::handle(const Key& key) {
    using Code = Key::Code;
    using Mode = PreviewZoomModel::Mode;
    const bool press = key.type == Key::Type::press;
    if ((key.code == Code::returnKey || key.code == Code::enter) && key.ctrl && !key.shift && !key.alt && !key.meta) {
        // Held down, the add happens once: repeats and the release are swallowed too.
        if (press && !key.isAutoRepeat && enqueue) enqueue();
        return true;
    }
    // Shift is not turned away here, so a shifted key can still match the cases below.
    if (key.ctrl || key.alt || key.meta) return false;

    const auto number = typedDigit(key.text);
    if (zoom_.mode() == Mode::loupe && number && slotWithKey)
        if (const auto slot = slotWithKey(*number)) {
            // A held key repeats as release and press pairs on X11: neither ends nor restarts the solo.
            if (key.isAutoRepeat) return true;
            if (!press) {
                // Ends the solo just when it is still this key's: hold 1, press 2, let go of 1,
                // and the slot of 2 stays alone on screen.
                if (zoom_.soloIndex() == slot) zoom_.setSoloIndex(std::nullopt);
            } else {
                zoom_.setSoloIndex(slot);
            }
            return true;
        }
    if (!press) return false;

    switch (key.code) {
    case Code::space:
    case Code::escape:
        if (zoom_.mode() != Mode::fit) zoom_.toggle(zoom_.mode());
        else if (close) close();
        return true;
    case Code::left:
    case Code::up:
        if (step) step(-1);
        return true;
    case Code::right:
    case Code::down:
        if (step) step(+1);
        return true;
    default:
        break;
    }

    if (key.text == "l") {
        if (allows(canLoupe) || zoom_.mode() == Mode::loupe) zoom_.toggle(Mode::loupe);
        else refuse();
        return true;
    }
    if (key.text == "z") {
        // Actual size at another scale first goes back to scale 1; the next press toggles the
        // mode.
        if (!allows(canZoom) && zoom_.mode() != Mode::actualSize) refuse();
        else if (zoom_.mode() == Mode::actualSize && !zoom_.isActualSize()) zoom_.setScale(1);
        else zoom_.toggle(Mode::actualSize);
        return true;
    }
    if (key.text == "+" || key.text == "=") {
        if (zoom_.mode() != Mode::fit) zoom_.zoomIn();
        else if (allows(canZoom)) zoom_.toggle(Mode::actualSize);
        else refuse();
        return true;
    }
    if (key.text == "-") {
        zoom_.zoomOut();
        return true;
    }
    if (key.text == "j" || key.text == "k") return true;
    if (number) {
        if (choose) choose(*number);
        return true;
    }
    return false;
}

} // namespace shrinkwell
