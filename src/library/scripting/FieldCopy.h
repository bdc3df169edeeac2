#pragma once
// Copying the original's title, caption and keywords (plus the keywords chosen in the settings) onto
// its compressed copy in the library, reading the copy back and putting every difference into a
// sentence for the user. Caption and keywords are written directly in the library; the title goes
// through the scripting handlers on the script thread.
#include "library/scripting/Fields.h"
#include "library/scripting/Outcome.h"

#include <string>
#include <vector>

namespace shrinkwell::PhotosScripting {

// What to write onto the copy, and whether the copy's caption is to be emptied when the planned one is empty.
struct CopyPlan {
    Fields fields;
    bool clearCaption = false;

    bool operator==(const CopyPlan&) const = default;
};

struct CopyResult {
    enum class Kind { copied, failed };

    Kind kind = Kind::copied;
    Fields fields;                   // copied: the fields as planned for the copy
    std::vector<std::string> issues; // copied: one sentence per difference found on read-back
    Outcome outcome;                 // failed: why nothing usable was written

    static CopyResult copied(Fields fields, std::vector<std::string> issues) { return {Kind::copied, std::move(fields), std::move(issues), {}}; }
    static CopyResult failed(Outcome outcome) { return {Kind::failed, {}, {}, std::move(outcome)}; }

    bool operator==(const CopyResult&) const = default;
};

// Copies the fields from the original to the copy (both local identifiers). Blocks until done.
CopyResult copyFields(const std::string& original, const std::string& copy, const std::vector<std::string>& keywords);
// Caption and keywords only, directly in the library; the result's title is empty.
CopyResult copyCaptionAndKeywords(const std::string& original, const std::string& copy, const std::vector<std::string>& keywords);

// The original's title and caption, its keywords followed by each given keyword not yet among them;
// the copy's caption is emptied when the original has none and the copy's is only a marker word.
CopyPlan plan(const Fields& original, const Fields& copy, const std::vector<std::string>& keywords);
// One sentence per check that the read-back fails; keyword order and repeats do not count.
std::vector<std::string> mismatches(const Fields& written, const Fields& readBack, bool captionCleared);

} // namespace shrinkwell::PhotosScripting
