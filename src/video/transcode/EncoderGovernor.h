#pragma once
// Quiet mode as the transcoder sees it. The governor lives in the queue layer above; it throttles
// every attached encoder, and each run detaches only the control it attached.
#include "tools/ProcessControl.h"

#include <cstdint>
#include <memory>

namespace shrinkwell {

class EncoderGovernor {
public:
    using Token = std::uint64_t;
    virtual ~EncoderGovernor() = default;
    // Takes the control of a starting encoder and sets its background priority from quiet mode.
    virtual Token attach(std::shared_ptr<ProcessControl> control) = 0;
    // Releases and resumes the control of that token only.
    virtual void detach(Token token) = 0;
};

} // namespace shrinkwell
