#pragma once
// The estimator's own failures.
#include "runtime/Error.h"

#include <exception>
#include <optional>
#include <string>

namespace shrinkwell {

// The estimator's own failures; what() holds the tool's words, for the log.
class EstimateError : public Error {
public:
    enum class Kind { sampleFailed, noVideo };

    // "Sample encoding failed: " + the text, untrimmed.
    static EstimateError sampleFailed(const std::string& text);
    // "The file has no readable video stream"
    static EstimateError noVideo();

    Kind kind() const { return kind_; }

    // What a person reads when measuring or sampling `shownName` failed in a tool's own words (a
    // failed tool, or a sample that could not be made): what happened and what to do, ending with
    // `again` ("compare again"). The tool's words go to the log. None for an error that is a
    // sentence already, such as a missing tool or a file that is gone.
    static std::optional<std::string> sentence(const std::exception& error, const std::string& shownName,
                                               const std::string& again);

private:
    EstimateError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
    Kind kind_;
};

} // namespace shrinkwell
