#pragma once
// Quiet mode's hold on one hardware export: suspend and resume set a flag the export polls
// between samples. Any thread may call it.
#include "tools/ProcessControl.h"

#include <mutex>

namespace shrinkwell {

class NativeExportControl final : public ProcessControl {
public:
    void suspend() override;
    void resume() override;
    void setBackground(bool) override {} // the export runs in-process, at the caller's priority
    bool paused() const;

private:
    mutable std::mutex lock_;
    bool paused_ = false;
};

} // namespace shrinkwell
