#pragma once
// The question asked before quitting while a job encodes.
#include <optional>
#include <string>

class QWidget;

namespace shrinkwell {

class JobsModel;

namespace QuitGuard {

// The original's file name of the job that encodes now; none when no job is current.
std::optional<std::string> encodingFilename(const JobsModel& jobs);
// Asks whether to quit although `filename` is encoding; true only for "Quit". "Keep Encoding" is
// the default, so Enter or Esc keeps the job running.
bool confirm(QWidget* parent, const std::string& filename);

} // namespace QuitGuard
} // namespace shrinkwell
