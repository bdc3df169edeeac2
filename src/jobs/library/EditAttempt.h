#pragma once
// What an attempt to carry a photo's edit to its copy answers: the job is over, or the edit cannot be
// carried and the caller makes a copy with the edit baked in, naming the reason in its warning.
#include "model/settings/JobOptions.h"

#include <string>
#include <variant>

namespace shrinkwell {

struct EditAttempt {
    // The road ended the job; the caller returns this outcome unchanged.
    struct Finished {
        JobOutcome outcome;
        bool operator==(const Finished&) const = default;
    };
    // Nothing of the attempt is left on disk; the reason goes into the baked copy's warning.
    struct FallBack {
        std::string reason;
        bool operator==(const FallBack&) const = default;
    };

    std::variant<Finished, FallBack> value;

    static EditAttempt finished(JobOutcome outcome) { return {Finished{std::move(outcome)}}; }
    static EditAttempt fallBack(std::string reason) { return {FallBack{std::move(reason)}}; }
    bool operator==(const EditAttempt&) const = default;
};

} // namespace shrinkwell
