// Feeds arbitrary text to the queue file's job reader. A job that reads must write back to a job
// that reads the same: a load and a save never change what was stored (the date overflow wrote
// one year as another). Any crash, sanitizer report or changed job is a fault.
#include "model/jobs/EncodeJob.h"
#include "runtime/Json.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shrinkwell;
    auto document = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!document) return 0;
    const Json* items = document->is_object() && document->contains("jobs") ? &(*document)["jobs"] : &*document;
    if (!items->is_array()) return 0;
    for (const auto& item : *items) {
        EncodeJob job;
        try {
            job = item.get<EncodeJob>();
        } catch (const std::exception&) {
            continue; // refused records are the loader's to report
        }
        Json saved = job;
        Json again = saved.get<EncodeJob>();
        if (dumpJson(saved) != dumpJson(again)) std::abort();
    }
    return 0;
}
