#pragma once
// The external tools of this machine for tests that run them, or why a test cannot.
#include "tools/Toolchain.h"

#include <string>
#include <variant>

namespace shrinkwell::test {

// The located tools, or the sentence naming the missing ones (for GTEST_SKIP).
inline std::variant<Toolchain, std::string> discoveredTools() {
    try {
        return Toolchain::discover();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

} // namespace shrinkwell::test
