#pragma once
// Cuts a track down to the samples a stretch of its movie shows.
#include "platform/mp4/TrackPlan.h"

#include <cstdint>

namespace shrinkwell::MovieAssembler {

// Keeps the samples a stretch of the movie shows through the track's edit list, from the sync
// sample or pre-roll they depend on, and the edits that show them as the source did. False when the stretch
// shows none of them.
bool cutTrack(TrackPlan& t, std::uint32_t movieScale, double startSeconds, double endSeconds);

} // namespace shrinkwell::MovieAssembler
