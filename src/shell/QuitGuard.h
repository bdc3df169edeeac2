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
// Asks whether to quit while jobs encode; true only for "Quit" (or answerQuit(), which the quit
// command calls when it comes again while the question is open). "Keep Encoding" is the default, so
// Enter or Esc keeps the jobs running. The question names what runs now, as inProgress() says it,
// whenever that changes; once nothing runs, the quit loses no work and goes ahead.
bool confirm(QWidget* parent, const JobsModel& jobs);
// Answers the question confirm() has open with "Quit"; false when none is open.
bool answerQuit();
// What the running jobs were making, for the line below: "the copy of holiday.mov", "the copies of
// 4 photos"; none when no job runs.
std::optional<std::string> making(const JobsModel& jobs);
// The line the quit's deadline writes when it has to end the program before the work stopped at quit
// has ended: what that was (the copies `making` names, the photo-size measuring, both or neither) and
// what becomes of it.
std::string unfinishedAtQuit(const std::optional<std::string>& making, bool measuringPhotos);

} // namespace QuitGuard
} // namespace shrinkwell
