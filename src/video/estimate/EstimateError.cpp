/*
 * Turns failures met while measuring or sampling a video into text for people. A caller hands any
 * caught exception to sentence(), which recognises tool errors and the estimator's own errors by
 * their dynamic type, logs the raw words and picks one of two sentences; for other errors it
 * returns nothing and the caller falls back to its own text.
 */
#include "video/estimate/EstimateError.h"

#include "runtime/Utf8.h"
#include "tools/Toolchain.h"

#include <iostream>

namespace shrinkwell {

EstimateError EstimateError::sampleFailed(const std::string& text) {
    return {Kind::sampleFailed, "Sample encoding failed: " + text};
}

EstimateError EstimateError::noVideo() { return {Kind::noVideo, "The file has no readable video stream"}; }

std::optional<std::string> EstimateError::sentence(const std::exception& error, const std::string& shownName,
                                                  const std::string& again) {
    // The pointer form of dynamic_cast gives null on a mismatch, so an unrelated exception falls
    // through to the nullopt return.
    const auto* tool = dynamic_cast<const ToolError*>(&error);
    const auto* estimate = dynamic_cast<const EstimateError*>(&error);
    if (!estimate && (!tool || tool->kind() == ToolError::Kind::missing)) return std::nullopt;
    std::clog << "\u201C" << shownName << "\u201D: " << error.what() << "\n";
    const std::string name = quotedName(std::filesystem::path(shownName));
    // The probe reads the file; the encoder makes the sample.
    const bool reading = (tool && (tool->tool() == "ffprobe" || tool->kind() == ToolError::Kind::badJSON)) ||
                         (estimate && estimate->kind() == Kind::noVideo);
    // Bad JSON counts as a reading failure whichever tool produced it.
    if (reading)
        return name + " could not be read as a video: it may be damaged, cut short or not a video. Check that it plays "
                      "in a video player, then " + again + ".";
    return "A sample of " + name + " could not be encoded: the encoder stopped with an error. Check that the video "
                                   "plays in a video player, or choose other settings and " + again + ".";
}

} // namespace shrinkwell
