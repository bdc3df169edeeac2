/*
 * Boils the settings down to two switches, whether originals are kept on disk and whether they
 * leave the library when the queue finishes, and words the user's texts from them. The texts read
 * nothing but these switches, so a value made by hand gives the same sentences as one taken from
 * the settings. Wording that changes in one text usually has to change in the others, since they
 * describe the same outcome.
 */
#include "model/settings/OriginalsHandling.h"

#include "model/settings/AppSettings.h"

namespace shrinkwell {

OriginalsHandling OriginalsHandling::of(const AppSettings& settings) {
    // Without an imported copy no original is moved, whatever the stored choice.
    return {.keepOriginals = settings.keepOriginals(),
            .moveWhenDone = settings.deleteOriginalsWhenDone() && settings.importIntoPhotos()};
}

// Four cases from two switches. The warning about 30 days appears only when originals are moved
// and not kept, the one case where the program's own move leads to their loss.
std::string OriginalsHandling::queueingText() const {
    if (!moveWhenDone)
        return keepOriginals ? "Originals stay in the library, and a copy of each is saved to the Originals folder."
                             : "Originals stay in the library until you move them to Recently Deleted.";
    // The move at the end of a run takes only the originals whose copies were checked.
    return keepOriginals ? "A copy of each original is saved to the Originals folder, and once the queue finishes, "
                           "the originals whose copies were verified go to Recently Deleted."
                         : "Once the queue finishes, the originals whose copies were verified go to Recently Deleted. "
                           "They are not kept on disk, so 30 days later they are gone for good.";
}

std::string OriginalsHandling::welcomeText() const {
    if (!moveWhenDone) return "Originals stay until you move them to Recently Deleted.";
    return "Originals go to Recently Deleted when the queue finishes, once their copies are verified.";
}

std::string OriginalsHandling::compressingText() const {
    if (!moveWhenDone)
        return "Compressing never deletes anything by itself. The smaller copy goes into the library next to the "
               "original, and the original stays there until you move it to Recently Deleted in Completed.";
    return "The smaller copy goes into the library next to the original. With \u201CMove originals to Recently "
           "Deleted when the queue finishes\u201D on in Settings \u2192 Photos, each original whose copy was verified "
           "goes to Recently Deleted when the queue finishes.";
}

// Does not look at keepOriginals: it explains the choice of not keeping, so it reads the same
// whichever way that switch stands.
std::string OriginalsHandling::notKeptText() const {
    return std::string("Don\u2019t keep: once ") +
           (moveWhenDone ? "originals go to Recently Deleted" : "you move originals to Recently Deleted") +
           " and 30 days pass, only the compressed copies remain. This cannot be undone.";
}

// The file goes into the middle of a sentence unchanged, so it must be a phrase that fits there,
// such as "the RAW file".
std::string OriginalsHandling::leftOutText(const std::string& file) const {
    if (keepOriginals) return {};
    return "\u201COriginals from the library\u201D is off in Settings \u2192 Storage, so " + file +
           " goes to Recently Deleted with the original " +
           (moveWhenDone ? "when the queue finishes" : "once you move it there") + ", and 30 days later it is gone for good.";
}

} // namespace shrinkwell
