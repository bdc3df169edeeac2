/*
 * Turns the counts and flags of a selection into the button's title and tooltip. Nothing is stored
 * or changed: both texts are worked out anew from the fields at each call, and in both the first
 * matching case wins, so the order of the tests is part of the meaning.
 */
#include "appmodel/AddToQueueAction.h"

#include "model/media/Format.h"

namespace shrinkwell {

std::string AddToQueueAction::kindWord() const { return isMixed ? "items" : isPhotos ? "photos" : "videos"; }

std::string AddToQueueAction::title() const {
    std::string base;
    // With nothing to add, a queued item outranks compressing again; otherwise reencodesOriginal
    // decides before the count does. A count of 12 photos gives "Add 12 Photos to Queue", a count
    // of 1 the plain "Add to Queue".
    if (count == 0)
        base = queued >= 1 ? "Added to Queue" : reencodesOriginal ? "Compress Again" : "Add to Queue";
    else if (reencodesOriginal)
        base = "Compress Again";
    else if (count >= 2)
        base = "Add " + Format::localeNumber(count) + " " + (isMixed ? "Items" : isPhotos ? "Photos" : "Videos") +
               " to Queue";
    else
        base = "Add to Queue";
    return quality ? base + " · " + *quality : base;
}

std::string AddToQueueAction::help(std::string_view shortcut) const {
    const std::string kind = kindWord();
    // The leading space lets the key follow a full sentence; only texts for a press that adds
    // something end with it.
    const std::string key = " " + std::string(shortcut);
    if (selected == 0) return "Select " + kind + " in the list to add them to the queue";
    if (count == 0 && queued >= 1) return "Already in the queue. Open Queue to start it or change the order.";
    if (reencodesOriginal)
        return "Add a new job for this original" + (quality ? " at " + *quality : std::string()) +
               ". Earlier copies stay in Completed with their own quality; the new copy replaces them in the saved totals." + key;
    // An empty selection would match here too, as 0 equals 0, but it has already returned above.
    if (processed == selected) return "Already processed. Open Completed to review saved copies.";
    if (count == 0 && unreadable >= selected)
        return "The selected " + kind + " could not be read, so there is nothing to compress. Point at one in the list to see why.";
    if (count == 0) return "The selected " + kind + " are kept as is: there is nothing to compress";
    if (count >= selected) return "Add the selected " + kind + " to the queue with the current settings." + key;
    // Reached only when count is at least 1 and below selected, such as "Add 3 of the 5 selected
    // photos".
    return "Add " + Format::localeNumber(count) + " of the " + Format::localeNumber(selected) + " selected " + kind +
           " to the queue. The rest are already processed, kept as is" + (unreadable >= 1 ? ", in the queue or unreadable." : " or in the queue.") +
           key;
}

} // namespace shrinkwell
