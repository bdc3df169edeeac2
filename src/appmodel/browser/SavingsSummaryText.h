#pragma once
// The words of the savings headline above a browser list: its title, the line while estimates come
// in, the explanation behind its info button, and the help and spoken texts of the savings scale.
#include "model/photos/SavingsScale.h"

#include <optional>
#include <string>

namespace shrinkwell::SavingsSummaryText {

// "High", "Medium"/"Balanced", "Low"/"Smaller".
std::string levelName(SavingsLevel level, bool isPhotos);
// None when the headline shows the amount that could be freed instead.
std::optional<std::string> title(const SavingsScale& scale, bool isPhotos);
// The amount after "Could free ": "about 1.2–3.4 GB", kept on one line (no-break spaces, word joiners).
std::string amount(const SavingsScale& scale);
// "3 of 10 estimated" while only some candidates have an estimate.
std::optional<std::string> partial(const SavingsScale& scale);
// Two to four paragraphs, separated by blank lines.
std::string detail(const SavingsScale& scale, bool isPhotos);
// The knob's help: what the chosen qualities free.
std::string currentHelp(const SavingsScale& scale, bool isPhotos);
// The scale read as one sentence.
std::string accessibilityLabel(const SavingsScale& scale, bool isPhotos);

} // namespace shrinkwell::SavingsSummaryText
