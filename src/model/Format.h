#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace shrinkwell::Format {

// "—" when absent or not above 0; "30" within 0.01 of a whole number, else "29.97".
std::string frameRate(std::optional<double> fps);

} // namespace shrinkwell::Format
