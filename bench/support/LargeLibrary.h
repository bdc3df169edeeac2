#pragma once
// A large photo library for benchmarks, its rows written straight into the database: for every ten
// assets nine photos (half of them Live, two in three HEIC) and one 4K video.
#include "library/PhotoLibraryService.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/SqliteDatabase.h"
#include "runtime/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

namespace shrinkwell::bench {

inline void writeLibraryRows(const std::filesystem::path& folder, int assetCount) {
    photos::SqliteDatabase db(folder / "library.db", photos::SqliteDatabase::Mode::readWrite);
    db.execute("BEGIN");
    photos::Statement asset = db.prepare("INSERT INTO asset(uuid, media_type, subtypes, width, height, duration, created, added, "
                                         "type_identifier, playback_style) VALUES (?, ?, ?, ?, ?, ?, ?, 1.7e9, ?, ?)");
    photos::Statement resource = db.prepare("INSERT INTO resource(asset_pk, ordinal, type, original_filename, type_identifier, "
                                            "size, local_path) VALUES (?, ?, ?, ?, ?, ?, ?)");
    auto addResource = [&](std::int64_t key, int ordinal, int type, const std::string& name, const char* uti, const std::string& uuid) {
        resource.bind(1, key).bind(2, ordinal).bind(3, type).bind(4, name).bind(5, uti).bind(6, std::int64_t(2000000 + ordinal));
        resource.bind(7, "files/" + uuid + "/" + std::to_string(ordinal) + "-" + name).run();
        resource.reset();
    };
    for (int i = 0; i < assetCount; ++i) {
        const bool video = i % 10 == 9;
        const bool live = !video && i % 2 == 0;
        const bool heic = i % 3 != 0;
        const std::string uuid = makeUuid();
        asset.bind(1, uuid).bind(2, video ? 2 : 1).bind(3, live ? 8 : 0).bind(4, video ? 3840 : 4032).bind(5, video ? 2160 : 3024);
        asset.bind(6, video ? 30.0 : 0.0).bind(7, 1.3e9 + i * 3000.0);
        asset.bind(8, video ? "com.apple.quicktime-movie" : heic ? "public.heic" : "public.jpeg").bind(9, video ? 4 : live ? 3 : 1).run();
        asset.reset();
        const std::int64_t key = db.lastInsertRowId();
        const std::string stem = "IMG_" + std::to_string(i);
        if (video) {
            addResource(key, 0, 2, stem + ".MOV", "com.apple.quicktime-movie", uuid);
            continue;
        }
        addResource(key, 0, 1, stem + (heic ? ".HEIC" : ".JPG"), heic ? "public.heic" : "public.jpeg", uuid);
        if (live) addResource(key, 1, 9, stem + ".MOV", "com.apple.quicktime-movie", uuid);
    }
    db.execute("COMMIT");
}

// The scratch folder of one benchmark program, named for it and this process; at exit the shared
// library is let go and the folder removed.
struct ScratchFolder {
    std::filesystem::path path;
    explicit ScratchFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() / ("shrinkwell-bench-" + name + "-" + std::to_string(::getpid()))) {}
    ~ScratchFolder() {
        PhotoLibraryService::setSharedLibrary(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// A new library in `folder` with `assetCount` generated assets, open.
inline std::shared_ptr<photos::PhotoLibrary> largeLibrary(const std::filesystem::path& folder, int assetCount) {
    photos::PhotoLibrary::create(folder);
    writeLibraryRows(folder, assetCount);
    return photos::PhotoLibrary::open(folder);
}

} // namespace shrinkwell::bench
