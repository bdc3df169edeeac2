#pragma once
// The card of a RAW pair: its title, its two files with their kind, name and size, and what
// compressing it does.
#include "model/photos/PhotoCandidate.h"
#include "model/settings/OriginalsHandling.h"
#include "ui/inspector/InspectorCard.h"

namespace shrinkwell {

class RAWPairCard : public InspectorCard {
    Q_OBJECT

public:
    RAWPairCard(const PhotoCandidate& photo, bool includeRAW, const OriginalsHandling& originals, QWidget* parent = nullptr);
};

} // namespace shrinkwell
