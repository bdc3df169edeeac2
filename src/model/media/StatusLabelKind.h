#pragma once
// The state one row or tile of the media and job lists shows: a running job's progress, queued,
// done, and so on.

namespace shrinkwell {

struct StatusLabelKind {
    enum class Case { encoding, none, queued, done, failed, cancelled, skipped, processedEarlier, estimating };

    Case value = Case::none;
    double fraction = 0; // only for `encoding`: the share done, 0 to 1

    static StatusLabelKind encoding(double fraction) { return {Case::encoding, fraction}; }
    static StatusLabelKind none() { return {Case::none}; }
    static StatusLabelKind queued() { return {Case::queued}; }
    static StatusLabelKind done() { return {Case::done}; }
    static StatusLabelKind failed() { return {Case::failed}; }
    static StatusLabelKind cancelled() { return {Case::cancelled}; }
    static StatusLabelKind skipped() { return {Case::skipped}; }
    static StatusLabelKind processedEarlier() { return {Case::processedEarlier}; }
    static StatusLabelKind estimating() { return {Case::estimating}; }

    // Done, made earlier, or kept as is by its last job (its copy would not have been smaller): no
    // saving is left to promise, and nothing to queue again unasked.
    bool leavesNoSaving() const { return value == Case::done || value == Case::processedEarlier || value == Case::skipped; }

    bool operator==(const StatusLabelKind& other) const {
        return value == other.value && (value != Case::encoding || fraction == other.fraction);
    }
};

} // namespace shrinkwell
