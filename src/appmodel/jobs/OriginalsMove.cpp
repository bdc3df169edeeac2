/*
 * Takes a request to move originals through its steps: filter the jobs, look for missing copies,
 * ask the user, then move. Leaving at any step before the move changes nothing.
 */
#include "appmodel/jobs/OriginalsMove.h"

namespace shrinkwell {

void OriginalsMove::request(JobsView jobs, const std::set<std::string>& ids) {
    if (isMoving_) return;
    std::vector<EncodeJob> chosen;
    for (const auto& job : jobs)
        if (ids.count(job.id) && job.canDeleteOriginal()) chosen.push_back(job);
    if (chosen.empty()) return;

    const auto missing = steps_.withoutCopy ? steps_.withoutCopy(chosen) : std::vector<EncodeJob>{};
    std::set<std::string> withoutCopy;
    for (const auto& job : missing) withoutCopy.insert(job.id);
    bool includeWithoutCopy = true;
    if (!missing.empty()) {
        const auto choice = steps_.askMissingCopies(CompletedTexts::missingCopies(chosen.size(), missing));
        if (!choice) return;
        includeWithoutCopy = *choice;
    }
    // With five jobs chosen and two lacking a copy, "move" gets all five and "common" those two if
    // the user includes them; otherwise "move" gets three and "common" stays empty.
    std::set<std::string> move, common;
    for (const auto& job : chosen) {
        const bool lacksCopy = withoutCopy.count(job.id) > 0;
        if (lacksCopy && !includeWithoutCopy) continue;
        move.insert(job.id);
        if (lacksCopy) common.insert(job.id);
    }
    if (move.empty()) return;
    // The sheet was the question where copies are missing; otherwise ours comes now.
    if (missing.empty() && !steps_.confirm(move)) return;

    // Set before the step starts, since its answer comes later and requests until then must be
    // refused.
    setMoving(true);
    std::weak_ptr<bool> alive = alive_;
    steps_.move(move, common, [this, alive](const std::optional<std::string>& refusal) {
        // The token dies with this object, so a late answer touches no member.
        if (alive.expired()) return;
        setMoving(false);
        if (refusal && steps_.alert) steps_.alert(*refusal);
    });
}

void OriginalsMove::setMoving(bool moving) {
    if (moving == isMoving_) return;
    isMoving_ = moving;
    movingChanged.emit();
}

} // namespace shrinkwell
