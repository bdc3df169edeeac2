#pragma once
// The error of the native export and its inputs.
#include "runtime/Error.h"

namespace shrinkwell {

// The one error of the native export, its frame feed and its track inputs; what() is its message.
class NativeExportError : public Error {
public:
    using Error::Error;
};

} // namespace shrinkwell
