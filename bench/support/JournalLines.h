#pragma once
// The journal lines of finished library photo jobs as a run writes them, for the benches that need a
// long journal: six lines a job (placing, imported, fields_copied, archiving, archived, validated).
#include "queue/Journal.h"
#include "runtime/Json.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace shrinkwell::bench {

inline std::string journalItem(std::size_t i) {
    char text[64];
    std::snprintf(text, sizeof text, "%08zX-4B1C-4D2E-9F3A-%012zX/L0/001", i * 2654435761u % 0xffffffffu, i);
    return text;
}

// The size an "archiving" line records for the original of each job, and where that original is.
inline constexpr std::int64_t journalOriginalBytes = 3'204'332;
inline std::filesystem::path journalOriginal(const std::filesystem::path& root, std::size_t i) {
    return root / "Originals/2024/06" / ("IMG_" + std::to_string(1000 + i) + ".HEIC");
}
// The copy each job imported into the library.
inline std::string journalCopy(std::size_t i) { return journalItem(i + 50'000'000); }

// The six lines of a finished library photo job: the copy's placing, its import, the copied fields,
// the original's archiving, the archive and the validated result.
inline void writeJournalJob(std::ofstream& out, std::size_t i, const std::filesystem::path& root) {
    const std::string id = journalItem(i);
    const std::string name = "IMG_" + std::to_string(1000 + i);
    const std::string copy = (root / "Compressed" / (name + "__Pressbloom.heic")).string();
    const std::string original = journalOriginal(root, i).string();
    const std::string copyId = journalCopy(i);
    const double at = 1'760'000'000.0 + double(i) * 7.25;
    const auto line = [&](const char* status, double offset) {
        Journal::Record r;
        r.timestamp = at + offset;
        r.status = status;
        r.assetIdentifier = id;
        r.filename = name + ".HEIC";
        r.kind = "photo";
        return r;
    };
    auto placing = line(Journal::placing, 0);
    placing.compressedPath = copy;
    placing.placedFrom = (root / "Temp" / ("job-" + id.substr(0, 8)) / (name + "__Pressbloom.1a2b3c4d.heic")).string();
    placing.placedFile = "2049:" + std::to_string(4'000'000 + i) + ":1204332:1760000000.123456789";
    auto imported = line(Journal::imported, 1.5);
    imported.importedAssetIdentifier = copyId;
    auto fields = line(Journal::fieldsCopiedStatus, 2.1);
    fields.importedAssetIdentifier = copyId;
    fields.fieldsCopied = true;
    auto archiving = line(Journal::archiving, 2.6);
    archiving.originalPath = original;
    archiving.placedFrom = (root / "Temp" / ("export-" + id.substr(0, 8)) / (name + ".HEIC")).string();
    archiving.placedFile = "2049:" + std::to_string(5'000'000 + i) + ":" + std::to_string(journalOriginalBytes) + ":1760000000.223456789";
    auto archived = line(Journal::archived, 3.0);
    archived.originalPaths = std::vector<std::string>{original};
    auto validated = line(Journal::validated, 3.2);
    validated.sourceSize = 3'204'332;
    validated.destinationSize = 1'204'332;
    validated.savingBytes = 2'000'000;
    validated.elapsedSeconds = Seconds(3.2);
    validated.warnings = std::vector<std::string>{};
    validated.compressedPath = copy;
    validated.originalPaths = std::vector<std::string>{original};
    validated.importedAssetIdentifier = copyId;
    validated.importVerified = true;
    validated.fieldsCopied = true;
    for (const auto* r : {&placing, &imported, &fields, &archiving, &archived, &validated})
        out << dumpJson(Journal::toJson(*r)) << '\n';
}

} // namespace shrinkwell::bench
