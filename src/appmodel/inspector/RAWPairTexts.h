#pragma once
// The texts of the RAW pair card: the short kind of each file and what compressing the pair does.
#include "model/photos/PhotoCandidate.h"
#include "model/settings/OriginalsHandling.h"

#include <string>

namespace shrinkwell::RAWPairTexts {

// The upper-cased extension of the file name ("DNG", "JPG"), else the format's name.
std::string fileKind(const RAWPairPart& part);
// What compressing the pair makes of its files, at the settings at hand.
std::string info(const PhotoCandidate& photo, bool includeRAW, const OriginalsHandling& originals);
// The name, or "Name not read yet".
std::string name(const RAWPairPart& part);

} // namespace shrinkwell::RAWPairTexts
