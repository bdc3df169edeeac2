#pragma once
// Sets Exiv2 up once for the whole process, whichever layer reads metadata first: HEIC and AVIF
// reading (off by default in this version of the library), a lock for the XMP toolkit so several
// files can be read at once, and no warnings of its own about odd files (callers report failures).

namespace shrinkwell {

void prepareExiv2();

} // namespace shrinkwell
