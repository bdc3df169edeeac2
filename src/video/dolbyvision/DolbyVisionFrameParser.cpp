/*
 * A line-driven state machine that collects one frame's state between its opening and closing tags
 * and then appends the finished frame. The public methods take the lock, so progress and result
 * can be asked for while lines still arrive; handle, closeFrame and closeSection rely on receive
 * holding it.
 */
#include "video/dolbyvision/DolbyVisionFrameParser.h"

#include "runtime/Numbers.h"
#include "video/dolbyvision/DolbyVisionRPUDecoder.h"

namespace shrinkwell {

bool DolbyVisionFrameParser::receive(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::lock_guard guard(lock_);
    handle(line);
    return line == "[/FRAME]";
}

DolbyVisionFrameParser::Result DolbyVisionFrameParser::result() const {
    std::lock_guard guard(lock_);
    return {frames_, untimed_};
}

DolbyVisionFrameParser::Progress DolbyVisionFrameParser::progress() const {
    std::lock_guard guard(lock_);
    return {frames_.size(), frames_.empty() ? 0 : frames_.back().pts};
}

void DolbyVisionFrameParser::handle(std::string_view line) {
    if (line == "[FRAME]") {
        inFrame_ = true;
        pts_.reset();
        section_.reset();
        frameLines_.clear();
        hasRPU_ = false;
    } else if (line == "[/FRAME]") {
        if (inFrame_) closeFrame();
    } else if (line == "[SIDE_DATA]") {
        section_.emplace(); // a section left open is dropped
    } else if (line == "[/SIDE_DATA]") {
        closeSection();
    } else if (section_) {
        section_->emplace_back(line);
    } else if (inFrame_ && line.starts_with("pts=")) {
        pts_ = parsedInt64(line.substr(4));
    }
}

void DolbyVisionFrameParser::closeFrame() {
    inFrame_ = false;
    if (pts_) frames_.push_back({*pts_, hasRPU_, DolbyVisionRPUDecoder::Frame::hash(frameLines_)});
    else ++untimed_;
}

void DolbyVisionFrameParser::closeSection() {
    // Empties section_ before any return, so a stray second closing tag finds nothing to add.
    auto section = std::exchange(section_, std::nullopt);
    if (!section || section->empty() || !section->front().starts_with("side_data_type=Dolby Vision")) return;
    // Other Dolby Vision sections enter the digest as well, but only this type marks the frame as
    // having an RPU.
    if (section->front() == "side_data_type=Dolby Vision RPU Data") hasRPU_ = true;
    frameLines_.push_back("[SIDE_DATA]");
    frameLines_.insert(frameLines_.end(), section->begin(), section->end());
    frameLines_.push_back("[/SIDE_DATA]");
}

} // namespace shrinkwell
