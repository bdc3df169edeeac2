#pragma once
// A wheel turn over a widget as the application delivers one from the system: to the widget under
// the pointer first, then to each parent in turn until one takes it. (Qt passes a sent, not
// spontaneous, wheel event to its receiver alone.)
class QWidget;
class QAbstractScrollArea;

namespace shrinkwell::test {

// One notch down over the middle of `target`.
void turnWheelOver(QWidget* target);
// With no widget focused and the nearest scrolling column around `control` at its top, turns the wheel
// over `control`: whether the column scrolled, and false for a control that would take the focus from
// a real turn of the wheel.
bool wheelScrollsPast(QWidget* control);

} // namespace shrinkwell::test
