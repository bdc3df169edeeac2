/*
 * Sets up Exiv2 once per process, muting its log, enabling BMFF containers such as HEIF and giving
 * its XMP parser a lock.
 */
#include "platform/image/Exiv2Setup.h"

#include <exiv2/exiv2.hpp>

#include <mutex>

namespace shrinkwell {

void prepareExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::enableBMFF(true);
        // Static, because the parser keeps using its address after this call.
        static std::recursive_mutex xmpLock;
        Exiv2::XmpParser::initialize(
            [](void* data, bool lock) {
                auto* mutex = static_cast<std::recursive_mutex*>(data);
                if (lock) mutex->lock(); else mutex->unlock();
            },
            &xmpLock);
    });
}

} // namespace shrinkwell
