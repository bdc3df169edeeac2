/*
 * Turns one change request into library files and database rows in two passes. stage() reads the
 * facts of new assets, settles their type, date and place, and copies their files under "files" or
 * "remote". apply() takes that result, matched to the creations by index, and writes the rows, so
 * both calls need the same unchanged request. Creations come before updates, deletions and album
 * changes, which lets a new album take in an asset added by the same request. Log rows share the
 * caller's transaction number. Errors are thrown without rolling back rows or clearing copied
 * files, so that is left to the caller.
 */
#include "platform/photos/ChangeApplier.h"

#include "platform/image/Thumbnail.h"
#include "platform/photos/FileFacts.h"
#include "platform/photos/LibraryError.h"
#include "platform/photos/LibraryRows.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/photos/SqliteDatabase.h"
#include "platform/photos/SyncedCopy.h"
#include "runtime/AtomicFile.h"
#include "runtime/Dates.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace shrinkwell::photos {

using namespace LibraryRows;

namespace {

// Tries the original name, then the type identifier, then the source file's own name, and ends at
// "dat". The result carries no dot: "IMG_1.HEIC" gives "HEIC".
std::string extensionFor(const NewResource& resource, const std::string& name, const std::string& typeIdentifier) {
    std::string extension = fs::path(name).extension().string();
    if (!extension.empty()) return extension.substr(1);
    extension = extensionForTypeIdentifier(typeIdentifier);
    if (!extension.empty()) return extension;
    return resource.file.extension().empty() ? "dat" : resource.file.extension().string().substr(1);
}

// The subtypes and playback style that follow from a Live visibility state.
std::pair<std::uint64_t, int> liveAdjusted(std::uint64_t subtypes, int playback, std::int64_t state, bool hasPairedVideo) {
    // State 0 shows the Live Photo and other values hide it. Hiding clears the live bit, but
    // changes the playback style only where it was livePhoto, so a different style is kept.
    // Without a paired video there is nothing to show or hide, and both values come back
    // unchanged.
    if (!hasPairedVideo) return {subtypes, playback};
    if (state != 0) return {subtypes & ~Subtype::live, playback == PlaybackStyle::livePhoto ? PlaybackStyle::image : playback};
    return {subtypes | Subtype::live, PlaybackStyle::livePhoto};
}

} // namespace

void ChangeApplier::log(std::int64_t transaction, int object, const std::string& identifier, int action) {
    Statement s = db_.prepare("INSERT INTO change_log(txn, date, object, identifier, action) VALUES (?, ?, ?, ?, ?)");
    s.bind(1, transaction).bind(2, seconds(Clock::now())).bind(3, object).bind(4, identifier).bind(5, action).run();
}

// The query does not look at the trashed column, so an asset in the trash is still found. An
// unknown identifier throws, which lets callers use the key without checking it.
std::int64_t ChangeApplier::assetKey(const std::string& identifier) {
    Statement s = db_.prepare("SELECT pk FROM asset WHERE uuid = ?");
    s.bind(1, uuidOf(identifier));
    if (!s.step())
        throw LibraryError(LibraryError::Kind::notFound, "The item " + identifier + " is not in the photo library. Nothing was changed.");
    return s.integer(0);
}

// Finds albums and folders alike, as the query does not test the kind. A caller that needs one or
// the other must check that itself, as the parent check for new collections does.
std::int64_t ChangeApplier::collectionKey(const std::string& identifier) {
    Statement s = db_.prepare("SELECT pk FROM collection WHERE uuid = ?");
    s.bind(1, collectionUuidOf(identifier));
    if (!s.step())
        throw LibraryError(LibraryError::Kind::notFound, "The album " + identifier + " is not in the photo library. Nothing was changed.");
    return s.integer(0);
}

std::vector<ChangeApplier::StagedCreation> ChangeApplier::stage(const LibraryChanges& changes) {
    std::vector<StagedCreation> staged;
    staged.reserve(changes.creations.size());
    for (const auto& creation : changes.creations) staged.push_back(stageCreation(creation));
    return staged;
}

void ChangeApplier::apply(LibraryChanges& changes, const std::vector<StagedCreation>& staged, std::int64_t transaction) {
    for (std::size_t i = 0; i < changes.creations.size() && i < staged.size(); ++i)
        applyCreation(changes.creations[i], staged[i], transaction);
    for (const auto& update : changes.updates) applyUpdate(update, transaction);
    if (!changes.deletions.empty()) {
        // Deleting only sets the trash date; the row and the files stay. The IS NULL test keeps
        // the first date when an asset is deleted twice.
        Statement s = db_.prepare("UPDATE asset SET trashed = ?, modified = ? WHERE uuid = ? AND trashed IS NULL");
        const double now = seconds(Clock::now());
        for (const auto& identifier : changes.deletions) {
            s.bind(1, now).bind(2, now).bind(3, uuidOf(identifier)).run();
            // An identifier that is unknown or already trashed changes no row and passes without
            // an error or a log entry. The count must be read before log() runs, because its
            // INSERT replaces the count. The action is an update since the row still exists.
            if (sqlite3_changes(db_.handle()) > 0) log(transaction, objectAsset, identifier, actionUpdate);
        }
    }
    applyCollectionChanges(changes, transaction);
}

ChangeApplier::StagedCreation ChangeApplier::stageCreation(const AssetCreation& creation) {
    if (creation.resources.empty())
        throw LibraryError(LibraryError::Kind::changeFailed, "A new item needs at least one file. Nothing was changed.");
    // The main file decides what the asset is: the first photo, else the first video, else the first.
    auto mainIt = std::find_if(creation.resources.begin(), creation.resources.end(), [](auto& r) { return r.type == ResourceType::photo; });
    if (mainIt == creation.resources.end())
        mainIt = std::find_if(creation.resources.begin(), creation.resources.end(), [](auto& r) { return r.type == ResourceType::video; });
    if (mainIt == creation.resources.end()) mainIt = creation.resources.begin();
    const NewResource& main = *mainIt;
    // Every file of the asset is looked for before the first copy, so a missing one fails before
    // this asset has a folder in the library.
    for (const auto& r : creation.resources)
        if (!fs::exists(r.file))
            throw LibraryError(LibraryError::Kind::changeFailed,
                               "The file “" + r.file.string() +
                                   "” is no longer there, so it cannot be added. Nothing was changed; put it back and try again.");
    StagedCreation staged;
    const FileFacts& facts = staged.facts = readFileFacts(main.file);
    // Only the main file has to be readable. The facts of a paired video merely fill gaps further
    // down, and other resources are copied without being read for facts.
    if (!facts.isReadable())
        throw LibraryError(LibraryError::Kind::changeFailed, "“" + main.file.filename().string() +
                                                                 "” is not a photo or video the library can read. Nothing was changed.");
    auto paired = std::find_if(creation.resources.begin(), creation.resources.end(), [](auto& r) { return r.type == ResourceType::pairedVideo; });
    std::optional<FileFacts> pairedFacts;
    if (paired != creation.resources.end()) pairedFacts = readFileFacts(paired->file);

    std::uint64_t subtypes = 0;
    int playback = facts.mediaType == AssetMediaType::video ? PlaybackStyle::video : PlaybackStyle::image;
    // Later assignments win: a GIF starts as animated, but with a paired video it becomes a Live
    // Photo below.
    if (facts.uniformTypeIdentifier == "com.compuserve.gif") playback = PlaybackStyle::imageAnimated;
    if (facts.mediaType == AssetMediaType::image) subtypes |= facts.photoSubtypes;
    if (facts.mediaType == AssetMediaType::image && pairedFacts) {
        subtypes |= Subtype::live;
        playback = PlaybackStyle::livePhoto;
    }
    if (facts.mediaType == AssetMediaType::video) {
        // A video at 120 frames per second gets the flag and one at 60 does not. A video whose
        // rate is unknown goes without it.
        if (facts.frameRate && *facts.frameRate >= 100) subtypes |= Subtype::highFrameRate;
        if (facts.isHDRVideo) subtypes |= Subtype::hdrVideo;
        if (facts.isCinematic) subtypes |= Subtype::cinematic;
    }
    if (facts.isScreenshot) subtypes |= Subtype::screenshot;
    staged.subtypes = subtypes;
    staged.playbackStyle = playback;
    staged.contentIdentifier = facts.contentIdentifier;
    if (staged.contentIdentifier.empty() && pairedFacts) staged.contentIdentifier = pairedFacts->contentIdentifier;

    // The date comes from the request, else the main file, else the paired video, else the main
    // file's modification time. A file's offset is considered only when its date was needed too:
    // if the request gives a date but no offset, the main file's offset is passed over and the
    // local one is used.
    std::optional<TimePoint> created = creation.creationDate;
    std::optional<std::int64_t> offset = creation.timeZoneOffset;
    if (!created) {
        created = facts.creationDate;
        if (!offset) offset = facts.timeZoneOffset;
    }
    if (!created && pairedFacts) {
        created = pairedFacts->creationDate;
        if (!offset) offset = pairedFacts->timeZoneOffset;
    }
    if (!created) {
        struct stat info{};
        if (::stat(main.file.c_str(), &info) == 0) created = dateFromUnixTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    }
    // The offset is worked out for the date itself, not for today, because a zone can have
    // different offsets in summer and winter. If even stat failed there is no date, and the offset
    // may stay absent.
    if (!offset && created) offset = localOffsetSeconds(*created);
    staged.creationDate = created;
    staged.timeZoneOffset = offset;
    // Same order as for the date: the request, the main file, then the paired video. The place is
    // taken whole from one source, so latitude and longitude are not mixed.
    staged.location = creation.location ? creation.location : facts.location;
    if (!staged.location && pairedFacts) staged.location = pairedFacts->location;
    // A keyword list in the request replaces the file's words even when it is empty; only an
    // absent list lets the file's words through.
    staged.keywords = creation.keywords ? *creation.keywords : facts.keywords;
    staged.uniformTypeIdentifier = main.uniformTypeIdentifier.empty() ? facts.uniformTypeIdentifier : main.uniformTypeIdentifier;
    // An asset that brings its edit data is an edited asset.
    staged.edited = std::any_of(creation.resources.begin(), creation.resources.end(), [](auto& r) { return r.type == ResourceType::adjustmentData; });

    int ordinal = 0;
    for (const auto& r : creation.resources) {
        StagedFile& file = staged.files.emplace_back();
        file.type = r.type;
        file.onlyRemote = r.onlyRemote;
        file.originalFilename = r.originalFilename.empty() ? r.file.filename().string() : r.originalFilename;
        file.uniformTypeIdentifier = r.uniformTypeIdentifier.empty() ? typeIdentifierForExtension(file.originalFilename) : r.uniformTypeIdentifier;
        // The original name may have no extension, so the source file's own name is the second
        // chance to find a type.
        if (file.uniformTypeIdentifier.empty()) file.uniformTypeIdentifier = typeIdentifierForExtension(r.file);
        const std::string tier = r.onlyRemote ? "remote" : "files";
        // The path is relative to the library folder, and that is the form the rows store. A first
        // resource of type 1 named "IMG_1.HEIC" becomes "files/<uuid>/0-1.HEIC". The leading
        // ordinal keeps two resources of the same type from sharing a name.
        file.relative = fs::path(tier) / creation.uuid /
                        (std::to_string(ordinal) + "-" + std::to_string(r.type) + "." +
                         extensionFor(r, file.originalFilename, file.uniformTypeIdentifier));
        fs::create_directories((folder_ / file.relative).parent_path());
        faults_.copyStarting();
        copySynced(r.file, folder_ / file.relative);
        // The simulated full disk is asked for only at the first file and strikes after its copy,
        // so a file is already in the asset's folder when the error is thrown, as the cleanup of a
        // failed change must expect.
        if (ordinal == 0 && faults_.takeDiskFull())
            throw fs::filesystem_error("write", folder_ / file.relative, std::error_code(ENOSPC, std::generic_category()));
        // Measured on the copy, so the row states what the library really holds.
        file.size = std::int64_t(fs::file_size(folder_ / file.relative));
        ++ordinal;
    }
    // The resources of one asset may be split between the two tiers, so both are tried. A tier
    // that received no file has no folder and is skipped.
    for (const char* tier : {"files", "remote"})
        if (fs::exists(folder_ / tier / creation.uuid)) syncFolder(folder_ / tier / creation.uuid);
    // The staging folder is the tier the main file was just copied to, so it exists by now. Assets
    // that are not images get no thumbnail here.
    if (facts.mediaType == AssetMediaType::image)
        keepThumbnail(creation.uuid, main.file, folder_ / (main.onlyRemote ? "remote" : "files") / creation.uuid);
    return staged;
}

void ChangeApplier::applyCreation(const AssetCreation& creation, const StagedCreation& staged, std::int64_t transaction) {
    const FileFacts& facts = staged.facts;
    const double now = seconds(Clock::now());
    // The fault plan is asked only for an edited asset. Otherwise a default value stands in, and
    // the tests of staged.edited below keep its mode from mattering.
    const DeferredApply editApply = staged.edited ? faults_.editApply() : DeferredApply{};

    Statement insert = db_.prepare(
        "INSERT INTO asset(uuid, media_type, subtypes, width, height, duration, created, modified, tz_offset, latitude, "
        "longitude, favorite, hidden, rating, title, caption, type_identifier, playback_style, hdr_gain, frame_rate, "
        "content_identifier, added, has_adjustments) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // SQLite integers are signed 64-bit, so the subtype bits are stored through a cast;
    // applyUpdate casts them back after reading.
    insert.bind(1, creation.uuid).bind(2, int(facts.mediaType)).bind(3, std::int64_t(staged.subtypes));
    insert.bind(4, facts.pixelWidth).bind(5, facts.pixelHeight).bind(6, facts.mediaType == AssetMediaType::video ? facts.duration.count() : 0.0);
    insert.bind(7, seconds(staged.creationDate)).bind(8, now).bind(9, staged.timeZoneOffset);
    // Both coordinates are set or both are null, so a row never gets half a place from here.
    if (staged.location) insert.bind(10, staged.location->latitude).bind(11, staged.location->longitude);
    else insert.bindNull(10).bindNull(11);
    insert.bind(12, int(creation.isFavorite)).bind(13, int(creation.isHidden)).bind(14, creation.rating);
    insert.bind(15, creation.title).bind(16, creation.caption);
    insert.bind(17, staged.uniformTypeIdentifier);
    insert.bind(18, staged.playbackStyle).bind(19, facts.mediaType == AssetMediaType::image ? facts.hdrGain : std::nullopt);
    insert.bind(20, facts.frameRate).bind(21, staged.contentIdentifier).bind(22, now);
    // The flag is written as 1 for a late edit as well as for a prompt one. Only the mode "never"
    // leaves an edited asset marked as unedited, although its edit files are still recorded below.
    insert.bind(23, int(staged.edited && editApply.mode != DeferredApply::Mode::never));
    insert.run();
    if (staged.edited && editApply.mode == DeferredApply::Mode::late) {
        // The row already holds the final value. The mask entry, keyed by UUID, records that the
        // edit is to be hidden and for how many fetches.
        MaskedFields& m = masked_[creation.uuid];
        m.maskEdit = true;
        m.editFetches = editApply.fetchesBeforeVisible;
    }
    // Must be read before the inserts below, as each of them would replace the last row id and the
    // resources would hang on the wrong asset.
    const std::int64_t key = db_.lastInsertRowId();

    Statement resource = db_.prepare(
        "INSERT INTO resource(asset_pk, ordinal, type, original_filename, type_identifier, size, local_path, remote_path) "
        "VALUES (?,?,?,?,?,?,?,?)");
    // Counts the files in the same order as stageCreation did, so this ordinal equals the number
    // at the front of the file's name.
    int ordinal = 0;
    for (const auto& file : staged.files) {
        resource.bind(1, key).bind(2, ordinal++).bind(3, file.type).bind(4, file.originalFilename).bind(5, file.uniformTypeIdentifier);
        resource.bind(6, file.size);
        // One path column is filled and the other set to null. Both are bound for each file
        // because the statement is reused, and a path from the previous file must not carry over.
        if (file.onlyRemote) resource.bindNull(7).bind(8, file.relative.string());
        else resource.bind(7, file.relative.string()).bindNull(8);
        resource.run();
    }
    Statement word = db_.prepare("INSERT INTO keyword(asset_pk, ordinal, word) VALUES (?,?,?)");
    std::set<std::string> seen;
    int wordOrdinal = 0;
    // A repeated word is dropped and uses up no ordinal: "sea", "sun", "sea" is stored as "sea" 0
    // and "sun" 1.
    for (const auto& k : staged.keywords)
        if (seen.insert(k).second) word.bind(1, key).bind(2, wordOrdinal++).bind(3, k).run();
    log(transaction, objectAsset, creation.placeholderIdentifier(), actionInsert);
}

// Made while the picture is at hand, so an asset whose original later lives only in cloud storage
// still shows. Written in the asset's own staging folder first, which the recovery of a killed
// change removes, then renamed into place. Best effort: a picture we cannot read still becomes an
// asset, without a thumbnail.
void ChangeApplier::keepThumbnail(const std::string& uuid, const fs::path& picture, const fs::path& stagingFolder) {
    auto bytes = Thumbnail::jpeg(picture, PhotoLibrary::thumbnailSide);
    if (!bytes) return;
    const fs::path staged = stagingFolder / "thumbnail.jpg";
    const fs::path file = thumbnailPath(folder_, uuid);
    std::error_code ignored;
    try {
        // The staged file and the final place both lie under the library folder, so the rename can
        // put the finished picture there in one step and a reader does not meet a half-written
        // one.
        AtomicFile::write(staged, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        fs::create_directories(file.parent_path());
        fs::rename(staged, file);
        syncFolder(file.parent_path());
    } catch (const std::exception&) {
        // The failure may have come after the rename, while syncing, so the final file is removed
        // too. The asset then has no thumbnail rather than one that may not have reached the disk.
        fs::remove(file, ignored);
    }
    // After a successful rename there is nothing left under this name and the call does nothing.
    // After a failure it keeps a stray thumbnail out of the asset's folder.
    fs::remove(staged, ignored);
}

void ChangeApplier::applyUpdate(const AssetUpdate& update, std::int64_t transaction) {
    // Looked up first, so an unknown identifier throws before this update has written anything.
    const std::int64_t key = assetKey(update.identifier);
    // A column name cannot be a bound parameter, so it is joined into the SQL text. Pass only
    // literals here; the value itself is bound.
    auto set = [&](const char* column, auto value) {
        Statement s = db_.prepare(std::string("UPDATE asset SET ") + column + " = ? WHERE pk = ?");
        s.bind(1, value).bind(2, key).run();
    };
    if (update.creationDate) set("created", seconds(*update.creationDate));
    // There are two levels of optional. An absent outer value leaves the place alone, while a
    // present outer value with an empty inner one clears both coordinates.
    if (update.location) {
        set("latitude", *update.location ? std::optional<double>((*update.location)->latitude) : std::nullopt);
        set("longitude", *update.location ? std::optional<double>((*update.location)->longitude) : std::nullopt);
    }
    if (update.isFavorite) set("favorite", int(*update.isFavorite));
    if (update.isHidden) set("hidden", int(*update.isHidden));
    if (update.rating) set("rating", *update.rating);
    if (update.title) set("title", *update.title);
    if (update.caption) set("caption", *update.caption);
    // Removals run before additions, so a word in both lists stays but moves to the end: with
    // "sea" 0 and "sun" 1, removing and adding "sea" leaves "sun" 1 and "sea" 2.
    if (!update.removeKeywords.empty()) {
        Statement s = db_.prepare("DELETE FROM keyword WHERE asset_pk = ? AND word = ?");
        for (const auto& k : update.removeKeywords) s.bind(1, key).bind(2, k).run();
    }
    for (const auto& k : update.addKeywords) {
        Statement exists = db_.prepare("SELECT 1 FROM keyword WHERE asset_pk = ? AND word = ?");
        exists.bind(1, key).bind(2, k);
        if (exists.step()) continue;
        // New words go after the highest ordinal. With no words left, COALESCE gives -1 and the
        // first word gets 0.
        Statement s = db_.prepare(
            "INSERT INTO keyword(asset_pk, ordinal, word) VALUES (?, (SELECT COALESCE(MAX(ordinal), -1) + 1 FROM keyword WHERE asset_pk = ?), ?)");
        s.bind(1, key).bind(2, key).bind(3, k).run();
    }
    const std::string uuid = uuidOf(update.identifier);
    if (update.timeZoneOffset) {
        DeferredApply apply = faults_.timeZoneApply();
        if (apply.mode != DeferredApply::Mode::never) {
            Statement before = db_.prepare("SELECT tz_offset FROM asset WHERE pk = ?");
            before.bind(1, key);
            // The old offset has to be read before the write, because a late change needs it for
            // the mask. It may be null, and the mask then holds an absent offset.
            std::optional<std::int64_t> old = before.step() ? before.optionalInteger(0) : std::nullopt;
            set("tz_offset", *update.timeZoneOffset);
            if (apply.mode == DeferredApply::Mode::late) {
                MaskedFields& m = masked_[uuid];
                m.maskTimeZone = true;
                m.timeZoneOffset = old;
                m.timeZoneFetches = apply.fetchesBeforeVisible;
            }
        }
    }
    if (update.liveVisibilityState) {
        DeferredApply apply = faults_.liveOffApply();
        if (apply.mode != DeferredApply::Mode::never) {
            // Reads the values from before the change, both to work out the new ones and to fill
            // the mask. The EXISTS column tells liveAdjusted whether the asset has a paired video;
            // without one, only live_state changes.
            Statement before = db_.prepare(
                "SELECT subtypes, playback_style, live_state, EXISTS(SELECT 1 FROM resource WHERE asset_pk = asset.pk AND type = " +
                std::to_string(ResourceType::pairedVideo) + ") FROM asset WHERE pk = ?");
            before.bind(1, key);
            before.step();
            const auto oldSubtypes = std::uint64_t(before.integer(0));
            const auto oldState = before.integer(2);
            auto [subtypes, playback] = liveAdjusted(oldSubtypes, int(before.integer(1)), *update.liveVisibilityState, before.integer(3) != 0);
            set("subtypes", std::int64_t(subtypes));
            set("playback_style", playback);
            set("live_state", *update.liveVisibilityState);
            if (apply.mode == DeferredApply::Mode::late) {
                MaskedFields& m = masked_[uuid];
                m.maskLive = true;
                m.subtypes = oldSubtypes;
                m.liveState = oldState;
                m.liveFetches = apply.fetchesBeforeVisible;
            }
        }
    }
    set("modified", seconds(Clock::now()));
    // Reached even when the update sets no field or the fault plan dropped a write, so such a
    // request still changes the modified date and leaves a log entry.
    log(transaction, objectAsset, update.identifier, actionUpdate);
}

// Creations run first and in order, so a new album can name a folder created earlier in the same
// request as its parent, and an update can address a collection that was just made. Deletions come
// last.
void ChangeApplier::applyCollectionChanges(LibraryChanges& changes, std::int64_t transaction) {
    auto addMembers = [&](std::int64_t collection, const std::vector<std::string>& assets, std::optional<std::size_t> at) {
        std::int64_t count = 0;
        {
            Statement c = db_.prepare("SELECT COUNT(*) FROM membership WHERE collection_pk = ?");
            c.bind(1, collection);
            if (c.step()) count = c.integer(0);
        }
        // The index counts members in order; positions may have gaps where a purge removed one.
        std::int64_t position = count;
        // Takes over the position of the member now at that index. With positions 0, 2 and 5,
        // index 1 gives position 2; one new asset then gets 2 and the old members move to 3 and 6.
        if (at && std::int64_t(*at) < count) {
            Statement nth = db_.prepare("SELECT position FROM membership WHERE collection_pk = ? ORDER BY position LIMIT 1 OFFSET ?");
            nth.bind(1, collection).bind(2, std::int64_t(*at));
            if (nth.step()) position = nth.integer(0);
        } else if (count > 0) {
            // An absent index, or one past the end, appends. The highest position counts here, not
            // the number of members: with 0, 2 and 5 the next is 6, whereas 3 would land before
            // the last member.
            Statement last = db_.prepare("SELECT MAX(position) + 1 FROM membership WHERE collection_pk = ?");
            last.bind(1, collection);
            if (last.step()) position = last.integer(0);
        }
        for (const auto& identifier : assets) {
            const std::int64_t asset = assetKey(identifier);
            Statement present = db_.prepare("SELECT 1 FROM membership WHERE collection_pk = ? AND asset_pk = ?");
            present.bind(1, collection).bind(2, asset);
            // An asset already in the album keeps its place; adding it again does not move it.
            if (present.step()) continue;
            // Opens one free position for each asset really added. Moving on by one afterwards
            // keeps the new assets in the order given.
            Statement shift = db_.prepare("UPDATE membership SET position = position + 1 WHERE collection_pk = ? AND position >= ?");
            shift.bind(1, collection).bind(2, position).run();
            Statement insert = db_.prepare("INSERT INTO membership(collection_pk, asset_pk, position) VALUES (?,?,?)");
            insert.bind(1, collection).bind(2, asset).bind(3, position).run();
            ++position;
        }
    };
    for (const auto& creation : changes.collectionCreations) {
        std::optional<std::int64_t> parent;
        if (!creation.parentIdentifier.empty()) {
            parent = collectionKey(creation.parentIdentifier);
            Statement kind = db_.prepare("SELECT kind FROM collection WHERE pk = ?");
            kind.bind(1, *parent);
            if (kind.step() && kind.integer(0) != int(CollectionKind::folder))
                throw LibraryError(LibraryError::Kind::changeFailed, "Albums can only be put into folders. Nothing was changed.");
        }
        // The test is "parent_pk IS ?" because the parent is null at the top level, where "="
        // would match no row and each new collection would get position 0. With siblings at 0 and
        // 1 the new one gets 2.
        Statement s = db_.prepare(
            "INSERT INTO collection(uuid, kind, subtype, title, parent_pk, position) VALUES (?, ?, ?, ?, ?, "
            "(SELECT COALESCE(MAX(position), -1) + 1 FROM collection WHERE parent_pk IS ?))");
        s.bind(1, creation.uuid).bind(2, int(creation.kind)).bind(3, creation.kind == CollectionKind::album ? AlbumSubtype::regular : 2);
        s.bind(4, creation.title).bind(5, parent).bind(6, parent).run();
        const std::int64_t key = db_.lastInsertRowId();
        // The key was taken before this call, since adding members changes the last row id. Assets
        // listed for a new folder are ignored.
        if (creation.kind == CollectionKind::album) addMembers(key, creation.assets, std::nullopt);
        log(transaction, objectCollection, creation.placeholderIdentifier(), actionInsert);
    }
    for (const auto& update : changes.collectionUpdates) {
        // Tested before the key lookup, so the caller learns why the change is refused instead of
        // being told that the album was not found.
        if (update.identifier == favoritesIdentifier() || update.identifier == screenshotsIdentifier())
            throw LibraryError(LibraryError::Kind::changeFailed, "Smart albums fill themselves and cannot be changed. Nothing was changed.");
        const std::int64_t key = collectionKey(update.identifier);
        if (update.title) {
            Statement s = db_.prepare("UPDATE collection SET title = ? WHERE pk = ?");
            s.bind(1, *update.title).bind(2, key).run();
        }
        // Additions come before removals, so the insert index counts the members as they were
        // before this update, and an asset in both lists ends up outside the album.
        addMembers(key, update.addAssets, update.insertIndex);
        for (const auto& identifier : update.removeAssets) {
            // An unknown asset makes the subquery null, which matches no member, so it is passed
            // over. Adding an unknown asset throws instead.
            Statement s = db_.prepare(
                "DELETE FROM membership WHERE collection_pk = ? AND asset_pk = (SELECT pk FROM asset WHERE uuid = ?)");
            s.bind(1, key).bind(2, uuidOf(identifier)).run();
        }
        // Sets a position to the number of members ahead of it, which closes the gaps that
        // removals leave: 0, 2, 3 becomes 0, 1, 2.
        db_.prepare("UPDATE membership SET position = (SELECT COUNT(*) FROM membership m2 WHERE m2.collection_pk = membership.collection_pk "
                     "AND m2.position < membership.position) WHERE collection_pk = " + std::to_string(key)).run();
        log(transaction, objectCollection, update.identifier, actionUpdate);
    }
    for (const auto& identifier : changes.collectionDeletions) {
        // The lookup makes an unknown collection an error, where the DELETE alone would quietly
        // match nothing.
        const std::int64_t key = collectionKey(identifier);
        Statement s = db_.prepare("DELETE FROM collection WHERE pk = ?");
        s.bind(1, key).run();
        log(transaction, objectCollection, identifier, actionDelete);
    }
}

} // namespace shrinkwell::photos
