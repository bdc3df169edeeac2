#pragma once
// Saving a job's original into its Originals folder once the copy has passed validation, and the
// originals that earlier runs of the same item saved.
#include "archive/OriginalsStore.h"
#include "model/jobs/EncodeJob.h"
#include "platform/photos/Asset.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::OriginalSaving {

// Moves `originals` (files exported from Photos into a work folder, main file first) into the
// archive at the job's `originalsDirectory` under its layout, or reuses an identical earlier archive
// of the item (removing the exported files), and appends the "archived" line. With a layout the
// names come from the asset's facts in the library and the camera and lens of `cameraFile` (else
// of the first original); without one nothing is read. Returns the archived paths. On failure the
// archive's error is thrown unchanged, the originals are where they were and no line is written.
std::vector<std::filesystem::path> storeOriginal(const std::vector<std::filesystem::path>& originals,
                                                 const photos::Asset& asset, const std::string& identifier,
                                                 const EncodeJob& job,
                                                 const std::optional<std::filesystem::path>& cameraFile = {});

// Files each file the job is about to archive in the job's journal first ("archiving"), so that a
// run killed mid-archive leaves nothing in Originals that the next run does not know.
OriginalsStore::BeforePlacing archivingRecorder(const EncodeJob& job);

// For a job that runs again in spite of the journal: the `originalPath` of each earlier "validated"
// line of its item, once each, in file order. Empty for any other job. Never throws.
std::vector<std::filesystem::path> previousOriginals(const EncodeJob& job);

// The complete earlier archives of the item: one group per journal line of it with `originalPaths`,
// newest first. Never throws.
std::vector<std::vector<std::filesystem::path>> previousGroups(const EncodeJob& job);

} // namespace shrinkwell::OriginalSaving
