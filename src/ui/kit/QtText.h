#pragma once
// The back end speaks UTF-8 std::string; every screen turns its texts into QString through this one door.

#include <QString>

#include <string_view>

namespace shrinkwell {

inline QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace shrinkwell
