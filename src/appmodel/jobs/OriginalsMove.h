#pragma once
// The Completed list's move of originals to Recently Deleted, from the request to the result: the
// deletable jobs of the request, the check for copies that left the library, the user's choice or
// confirmation, then one move at a time. A request while a move runs is refused, whether it comes
// from the originals bar or from a menu.
#include "appmodel/jobs/CompletedTexts.h"
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"
#include "runtime/Signal.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

class OriginalsMove {
public:
    using Done = std::function<void(const std::optional<std::string>& refusal)>;
    struct Steps {
        // The jobs, of those given, whose imported copy is no longer in the library.
        std::function<std::vector<EncodeJob>(const std::vector<EncodeJob>&)> withoutCopy;
        // Our confirmation before anything moves (the library asks nothing itself); true: move.
        std::function<bool(const std::set<std::string>& ids)> confirm;
        // The missing-copies sheet: none when cancelled, else whether the jobs without a copy move too.
        std::function<std::optional<bool>(const CompletedTexts::MissingCopies&)> askMissingCopies;
        // Moves the originals; `done` comes later on the main thread with none or the refusal.
        std::function<void(const std::set<std::string>& ids, const std::set<std::string>& withoutCopy, Done done)> move;
        // Shows a refusal ("Could Not Move Originals").
        std::function<void(const std::string&)> alert;
    };

    explicit OriginalsMove(Steps steps) : steps_(std::move(steps)) {}

    // The request for `ids` among the queue's `jobs` (queue order); jobs that may not lose their
    // original are left out, and nothing happens while a move runs.
    void request(JobsView jobs, const std::set<std::string>& ids);
    bool isMoving() const { return isMoving_; }
    Signal<> movingChanged;

private:
    void setMoving(bool moving);

    Steps steps_;
    bool isMoving_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace shrinkwell
