#pragma once
// The copy of an edited still whose edit stays editable: a compressed original, Photos' render and the
// edit's data, imported as one edited photo; or the reason to fall back to a copy with the edit baked in.
#include "jobs/MediaJobProcessor.h"
#include "jobs/library/EditAttempt.h"
#include "jobs/library/LibraryPhoto.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>

namespace shrinkwell {

struct EditedPhoto {
    const MediaJobProcessor& processor;

    // Returns the attempt or throws; the frame turns a throw into an outcome and removes what `context` names.
    EditAttempt run(const EncodeJob& job, const LibraryPhoto& photo, MediaJobProcessor::Context& context,
                    const JobProcessing::UpdateFn& update, std::stop_token stop) const;

    // Photos' render re-encoded to HEIC at `to`, kept only when it is at most nine tenths of the
    // render's size and still looks the same; its size then, else none with nothing left at `to`.
    // Throws CancelledError, with nothing left at `to`, when stopped.
    static std::optional<std::int64_t> recompressRender(const std::filesystem::path& render, const std::filesystem::path& to,
                                                        double quality, std::stop_token stop = {});
};

} // namespace shrinkwell
