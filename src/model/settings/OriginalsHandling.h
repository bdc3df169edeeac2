#pragma once
// What the settings do with a library item's originals once its copy is in the library: whether
// Originals keeps them, and whether they go to Recently Deleted when the queue finishes. Every screen
// that tells the user where originals go reads its sentence here, so each is true at the settings at hand.
#include <string>

namespace shrinkwell {

class AppSettings;

struct OriginalsHandling {
    bool keepOriginals = true;
    bool moveWhenDone = false;

    static OriginalsHandling of(const AppSettings& settings);

    // Where the originals of items being queued stay or go: "Originals stay in the library until you
    // move them to Recently Deleted."
    std::string queueingText() const;
    // The welcome screen's promise of what becomes of originals: "Originals stay until you move them
    // to Recently Deleted."
    std::string welcomeText() const;
    // Whether compressing lets an original leave the library by itself, and when.
    std::string compressingText() const;
    // What is left once originals that Originals does not keep left Recently Deleted.
    std::string notKeptText() const;
    // For a file of the item that its copy leaves out (a RAW pair's second file): where it goes with
    // the original and when, while Originals does not keep it. Empty while it does.
    std::string leftOutText(const std::string& file) const;

    bool operator==(const OriginalsHandling&) const = default;
};

} // namespace shrinkwell
