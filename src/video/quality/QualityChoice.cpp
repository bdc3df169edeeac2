/*
 * Maps search values to encoder settings, so −23.6 becomes CRF 24 and 0.584 becomes quality 0.58;
 * every route but x265 counts as hardware.
 */
#include "video/quality/QualityChoice.h"

#include <cmath>

namespace shrinkwell {

QualityKnob knobFor(QualityRoute route, double x) {
    if (route == QualityRoute::x265) return QualityKnob::crf(static_cast<int>(std::round(-x)));
    return QualityKnob::hardware(std::round(x * 100) / 100);
}

QualitySearch::Scale scaleFor(QualityRoute route) {
    return route == QualityRoute::x265 ? QualitySearch::Scale::x265() : QualitySearch::Scale::hardware();
}

} // namespace shrinkwell
