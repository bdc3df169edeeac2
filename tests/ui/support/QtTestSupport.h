#pragma once
// The fixed ground every front-end test stands on: offscreen platform, Fusion style, DejaVu Sans,
// the system's icon themes and the light palette.
#include <QPalette>

namespace shrinkwell::test {

// Before the QApplication exists: chooses the offscreen platform unless the caller chose one.
void prepareQtTestEnvironment();
// After it exists: style, font, icon search path and the light palette.
void prepareQtTestApplication();

// The offscreen platform's own palette (Fusion light), and a dark palette in the same roles.
QPalette lightPalette();
QPalette darkPalette();

enum class Scheme { light, dark };
// Sets the application palette and delivers the resulting palette-change events at once.
void applyScheme(Scheme scheme);

} // namespace shrinkwell::test
