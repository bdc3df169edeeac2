#pragma once
// Which corner mark a tile shows: the disc of its status, none, or the orange note disc of a job
// that finished with notes.

namespace shrinkwell {

enum class MediaCellMark { status, none, note };

} // namespace shrinkwell
