#pragma once
// The question asked before quitting while a job encodes.
#include <optional>
#include <string>

class QWidget;

namespace shrinkwell {

class JobsModel;

namespace QuitGuard {

// What would start over: the original's file name of the one job that runs, or "4 photos in
// progress" while several run; none when no job runs.
std::optional<std::string> inProgress(const JobsModel& jobs);
// Asks whether to quit although `inProgress` (as inProgress() says it) is encoding; true only for
// "Quit". "Keep Encoding" is the default, so Enter or Esc keeps the jobs running.
bool confirm(QWidget* parent, const std::string& inProgress);

} // namespace QuitGuard
} // namespace shrinkwell
