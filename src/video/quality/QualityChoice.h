#pragma once
// The encoder setting a quality search chose, on the route it drove.
#include "video/quality/QualityKnob.h"
#include "video/quality/QualityOutcome.h"
#include "video/quality/QualitySearch.h"
#include "video/quality/QualityTarget.h"

#include <algorithm>

namespace shrinkwell {

// The encoder a quality search drives.
enum class QualityRoute {
    native,             // the hardware encoder through the media layer
    ffmpegVideoToolbox, // a hardware quality through the ffmpeg command line (no caller asks for it)
    x265,               // ffmpeg with libx265
};

// The setting of a search value x on a route: CRF −x for x265, else the quality in hundredths.
QualityKnob knobFor(QualityRoute route, double x);
// The standard search scale of a route.
QualitySearch::Scale scaleFor(QualityRoute route);

// What a quality search found: the setting for the whole video and what it is expected to give.
struct QualityChoice {
    QualityRoute route = QualityRoute::x265;
    QualityKnob knob;
    QualityTarget target;
    double sampleVMAF = 0;     // expected at the setting, on the search's scale (0.9 below the target)
    double bytesPerSecond = 0; // video bytes per second expected at the setting
    bool reachesTarget = false;
    int probes = 0;
    double slope = 0;          // VMAF per unit of x near the choice
    bool wholeClip = false;    // the samples were the whole clip
    QualityTimings timings;    // sample encoding and measuring only
    bool heldBySize = false;   // the original's size kept the setting below the one the search found

    // The sample VMAF on the target's scale, as notes show it: 0.9 up, at most 100.
    double shownVMAF() const { return std::min(sampleVMAF + 0.9, 100.0); }

    bool operator==(const QualityChoice&) const = default;
};

} // namespace shrinkwell
