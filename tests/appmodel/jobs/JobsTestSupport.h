#pragma once
// Jobs built as a test needs them: an id, a source, a status and the facts a case sets.
#include "model/jobs/EncodeJob.h"
#include "model/media/Format.h"

#include <functional>
#include <string>

namespace shrinkwell::test {

// English digit grouping ("1,234") for as long as it lives; the machine may have no English locale.
struct EnglishNumbers {
    struct Punctuation : std::numpunct<char> {
        char do_thousands_sep() const override { return ','; }
        std::string do_grouping() const override { return "\3"; }
    };
    EnglishNumbers() { Format::setNumberLocale(std::locale(std::locale::classic(), new Punctuation)); }
    ~EnglishNumbers() { Format::setNumberLocale(std::nullopt); }
};

inline EncodeJob job(const std::string& id, JobStatus status, MediaSource source = MediaSource::photos("asset"),
                     const std::function<void(EncodeJob&)>& adjust = {}) {
    EncodeJob made;
    made.id = id;
    made.source = std::move(source);
    made.snapshot.filename = id + ".mov";
    made.snapshot.sizeBytes = 1'000'000;
    made.run.status = status;
    if (adjust) adjust(made);
    return made;
}

// A completed library job whose verified copy is another asset: its original may leave the library.
inline EncodeJob deletableJob(const std::string& id, const std::function<void(EncodeJob&)>& adjust = {}) {
    return job(id, JobStatus::completed, MediaSource::photos(id + "-asset"), [&](EncodeJob& j) {
        j.result.importedAssetIdentifier = id + "-copy";
        j.result.importVerified = true;
        j.result.outputSize = 400'000;
        if (adjust) adjust(j);
    });
}

} // namespace shrinkwell::test
