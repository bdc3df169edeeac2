#pragma once
// Makes freedesktop theme icons loadable everywhere, the offscreen platform included.

namespace shrinkwell {

namespace IconTheme {

// Adds the `icons` folders of $XDG_DATA_HOME and $XDG_DATA_DIRS to the theme search path (some
// platforms, offscreen among them, search only the resources), names Adwaita as the fallback theme
// and as the theme when the platform names none. Call once after the QApplication exists.
void install();

} // namespace IconTheme

} // namespace shrinkwell
