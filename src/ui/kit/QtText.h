#pragma once
// The back end speaks UTF-8 std::string; every screen turns its texts into QString through this one door.

#include <QString>

#include <string_view>

namespace shrinkwell {

inline QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A figure with its unit ("4.49 MB") that a wrapping label keeps on one line.
inline QString unbroken(std::string_view figure)
{
    return qs(figure).replace(QLatin1Char(' '), QChar(0x00A0));
}

} // namespace shrinkwell
