/*
 * Builds the texts of the savings headline and scale from one set of totals. The texts share the
 * helpers for level names and for the list of what each level frees, so the explanation, the
 * knob's help and the spoken label use the same words and figures. Nothing is stored, and the
 * counts of items, candidates, estimated and measured ones decide which sentences appear.
 */
#include "appmodel/browser/SavingsSummaryText.h"

#include "model/media/Format.h"
#include "runtime/Text.h"

#include <vector>

namespace shrinkwell::SavingsSummaryText {

namespace {

std::string kinds(bool isPhotos) { return isPhotos ? "photos" : "videos"; }
std::string kind(bool isPhotos) { return isPhotos ? "photo" : "video"; }

// The search goes on behind the inserted text. This matters because the replacement may contain
// the searched text, as with the dash in the amount, which would otherwise be found again without
// end. The searched text must not be empty, since that matches everywhere.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The verb brings its own spaces and joins name and size directly: "High", " frees about " and a
// size.
std::string levelsFreeing(const SavingsScale& scale, bool isPhotos, const std::string& verb) {
    std::vector<std::string> parts;
    for (SavingsLevel level : allSavingsLevels)
        parts.push_back(levelName(level, isPhotos) + verb + Format::approximateSize(scale.saved[level]));
    return joined(parts, ", ");
}

} // namespace

std::string levelName(SavingsLevel level, bool isPhotos) {
    switch (level) {
    case SavingsLevel::high: return "High";
    case SavingsLevel::medium: return isPhotos ? "Balanced" : "Medium";
    case SavingsLevel::low: return isPhotos ? "Smaller" : "Low";
    }
    return {};
}

// The order matters, as each test relies on the earlier ones. An empty list also has no
// candidates, and a list without candidates also has no estimates, so the more basic reason must
// be given first. The last text is left for estimates that exist but promise no savings.
std::optional<std::string> title(const SavingsScale& scale, bool isPhotos) {
    if (scale.itemCount == 0) return "No " + kinds(isPhotos) + " to show";
    if (scale.hasSavings()) return std::nullopt;
    if (scale.candidateCount == 0) return "Nothing to compress in the " + kinds(isPhotos) + " shown";
    if (scale.estimatedCount == 0) return "Savings not estimated yet";
    return "No savings expected for the " + kinds(isPhotos) + " shown";
}

std::string amount(const SavingsScale& scale) {
    const SavingsScale::Range range = scale.range();
    // The spaces go first, then the dash is wrapped in word joiners, so a line can break neither
    // inside a size nor at the dash.
    std::string text = replaceAll(Format::sizeRange(range.lower, range.upper), " ", "\u00a0");
    return "about " + replaceAll(text, "\u2013", "\u2060\u2013\u2060");
}

std::optional<std::string> partial(const SavingsScale& scale) {
    // With 10 candidates, 3 estimated gives a text, while 0 and 10 give none: before the first
    // estimate and after the last there is no progress to tell.
    if (scale.estimatedCount < 1 || scale.estimatedCount >= scale.candidateCount) return std::nullopt;
    return Format::localeNumber(scale.estimatedCount) + " of " + Format::localeNumber(scale.candidateCount) +
           " estimated";
}

std::string detail(const SavingsScale& scale, bool isPhotos) {
    std::string text = "For the " + (isPhotos ? Format::photos(scale.itemCount) : Format::videos(scale.itemCount)) +
                       " shown (" + Format::bytes(scale.totalBytes) + ")";
    // Left out when every item is a candidate, as the number would only repeat the item count.
    if (scale.candidateCount < scale.itemCount)
        text += ", " + Format::localeNumber(scale.candidateCount) + " can be compressed";
    text += ". " + levelsFreeing(scale, isPhotos, " frees about ");
    text += ". Lower quality compresses harder and frees more space.";
    // No single level matches the current choice, so the saving of the mixed qualities gets its
    // own paragraph.
    if (!scale.currentLevel())
        text += "\n\nWith the quality chosen for each " + kind(isPhotos) + ": about " +
                Format::approximateSize(scale.currentSaved) + ".";
    if (scale.estimatedCount < scale.candidateCount) {
        // With 10 candidates and 9 estimated, 1 is missing and the sentence takes "has" and "is";
        // with 8 estimated it takes "have" and "are".
        const std::int64_t missing = scale.candidateCount - scale.estimatedCount;
        const bool one = missing == 1;
        text += "\n\n" + Format::localeNumber(missing) + " " + (one ? kind(isPhotos) + " has" : kinds(isPhotos) + " have") +
                " no estimate yet and " + (one ? "is" : "are") + " not counted.";
    }
    // One estimate that was not measured is enough: 10 estimated with 9 measured is still called
    // partly a guess.
    const bool rough = scale.estimatedCount >= 1 && scale.measuredCount < scale.estimatedCount;
    if (rough)
        text += isPhotos ? "\n\nPartly a rough guess: some types of photos have no copies on this computer to measure."
                         : "\n\nPartly a rough guess from resolution, frame rate and quality: nothing was encoded. "
                           "Select videos and choose Quick Estimate from the context menu to encode samples and get a "
                           "measured value.";
    else
        text += isPhotos ? "\n\nMeasured: a dozen photos of each type stored on this computer were compressed at each "
                           "quality. Originals that are not on this computer were not downloaded."
                         : "\n\nMeasured by encoding samples of each video.";
    return text;
}

std::string currentHelp(const SavingsScale& scale, bool isPhotos) {
    const std::string saved = ": about " + Format::approximateSize(scale.currentSaved);
    // A common level is named, as in "High quality: about" and the size. Otherwise the text speaks
    // of the quality chosen for each photo or video.
    if (const auto level = scale.currentLevel()) return levelName(*level, isPhotos) + " quality" + saved;
    return "The quality chosen for each " + kind(isPhotos) + saved;
}

// Each level's saving comes first and the current choice last, reusing the knob's help so that
// both give the same figure.
std::string accessibilityLabel(const SavingsScale& scale, bool isPhotos) {
    return "Savings scale. " + levelsFreeing(scale, isPhotos, " quality frees about ") + ". " +
           currentHelp(scale, isPhotos) + ".";
}

} // namespace shrinkwell::SavingsSummaryText
