// Dates, place, camera, lens, QuickTime keys and XMP put back into a copy with ExifTool.
#include "video/transcode/MetadataCarrier.h"

#include "platform/mp4/MovieAssembler.h"
#include "platform/mp4/MovieStructure.h"
#include "runtime/AtomicFile.h"
#include "runtime/Dates.h"
#include "runtime/MadePaths.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/ScratchFolder.h"
#include "runtime/Utf8.h"
#include "runtime/WorkFolder.h"
#include "tools/ExifDateTime.h"
#include "tools/MediaProbe.h"
#include "tools/Shell.h"
#include "video/transcode/TranscodeError.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

constexpr const char* zeroDate = "0000:00:00 00:00:00";


// The local zone's offset at the wall-clock time a zone-less EXIF date names, so a summer video
// handled in winter keeps its summer offset. None when the text is no EXIF date.
std::optional<std::string> localOffsetAt(const std::string& exifDate) {
    int y, mo, d, h, mi, s;
    char sep1, sep2;
    if (std::sscanf(exifDate.c_str(), "%4d%c%2d%c%2d %2d:%2d:%2d", &y, &sep1, &mo, &sep2, &d, &h, &mi, &s) != 8 ||
        sep1 != ':' || sep2 != ':')
        return std::nullopt;
    auto when = fromLocal(y, mo, d, h, mi, s);
    if (!when) return std::nullopt;
    return formatOffset(localOffsetSeconds(*when));
}

} // namespace

std::shared_ptr<ExifToolSession> MetadataCarrier::openSession(const Toolchain& tools) {
    return std::make_shared<ExifToolSession>(tools.exiftool, exifToolConfig());
}

ShellResult MetadataCarrier::rewrite(const fs::path& file, std::vector<std::string> arguments, std::stop_token token) const {
    // ExifTool writes the new file beside the old one and renames it over at the end. Both names are
    // noted first, so the start after a kill takes whatever is left; a run that fails or is stopped
    // midway may leave the temporary too, which goes here unless it was there before the run.
    const fs::path temporary = MadePaths::rewriteTemporary(file);
    MadePaths::noteRemade(file);
    MadePaths::noteRemade(temporary);
    std::error_code absent;
    const bool leftoverIsOurs = !fs::exists(fs::symlink_status(temporary, absent));
    arguments.push_back(file.string());
    try {
        auto run = exiftoolSession ? exiftoolSession->run(arguments, token)
                                   : Shell::run(tools.exiftool, arguments, Shell::RunOptions{}, token);
        if (run.exitCode != 0 && leftoverIsOurs) removeQuietly(temporary);
        return run;
    } catch (...) {
        if (leftoverIsOurs) removeQuietly(temporary);
        throw;
    }
}

std::vector<std::string> MetadataCarrier::matroskaArguments(const MediaMetadata& original) {
    // Only when present: a copy from an absent tag would stand behind the plain copies above.
    std::vector<std::string> arguments;
    if (!original.matroskaDateTimeOriginal.empty()) arguments.push_back("-QuickTime:CreateDate<Matroska:DateTimeOriginal");
    if (!original.matroskaTitle.empty()) arguments.push_back("-Keys:Title<Matroska:Title");
    return arguments;
}

std::optional<std::string> MetadataCarrier::matroskaCaptureDate(const MediaMetadata& original) {
    if (original.matroskaDateTimeOriginal.empty()) return std::nullopt;
    auto parsed = ExifDateTime::parse(original.matroskaDateTimeOriginal);
    if (!parsed) return std::nullopt;
    // The file keeps the instant in UTC; the copy shows it at the wall-clock time of this zone.
    return ExifDateTime::format(parsed->date, ExifDateTime::TimeZone::local());
}

const std::string& MetadataCarrier::exifToolConfig() {
    // QuickTime Keys tags that ExifTool 12.57 does not know by itself: the stabilisation, frame-rate
    // and Cinematic markers, the lens model and 35 mm focal length of the camera, and the content
    // identifier that pairs a Live Photo's video with its still (read-only there).
    static const std::string text = "%Image::ExifTool::UserDefined = (\n"
                                    "    'Image::ExifTool::QuickTime::Keys' => {\n"
                                    "        'action-video.stabilization-strength' => {\n"
                                    "            Name => 'ActionVideoStabilizationStrength',\n"
                                    "            Writable => 'int32s',\n"
                                    "        },\n"
                                    "        'full-frame-rate-playback-intent' => {\n"
                                    "            Name => 'FullFrameRatePlaybackIntent',\n"
                                    "            Writable => 'int64s',\n"
                                    "        },\n"
                                    "        'cinematic-video' => {\n"
                                    "            Name => 'CinematicVideo',\n"
                                    "            Writable => 'undef',\n"
                                    "            Binary => 1,\n"
                                    "        },\n"
                                    "        'cinematic-video-intent' => {\n"
                                    "            Name => 'CinematicVideoIntent',\n"
                                    "            Writable => 'int8s',\n"
                                    "        },\n"
                                    "        'content.identifier' => {\n"
                                    "            Name => 'ContentIdentifier',\n"
                                    "        },\n"
                                    "        'camera.lens_model' => {\n"
                                    "            Name => 'CameraLensModel',\n"
                                    "        },\n"
                                    "        'camera.focal_length.35mm_equivalent' => {\n"
                                    "            Name => 'CameraFocalLength35mmEquivalent',\n"
                                    "            Writable => 'int32s',\n"
                                    "        },\n"
                                    "    },\n"
                                    ");\n"
                                    "1;";
    return text;
}

void MetadataCarrier::copy(const fs::path& from, const fs::path& to, std::stop_token token) const {
    const MediaMetadata original = this->original ? *this->original : MediaProbe{tools, exiftoolSession}.metadata(from, token);
    // A session started with the configuration; a run of its own needs the file, kept in a work
    // folder of ours so a kill leaves nothing beside the copy.
    std::optional<ScratchFolder> configFolder;
    std::vector<std::string> arguments;
    if (!exiftoolSession) {
        configFolder.emplace(WorkFolder::ensure(), "Shrinkwell-ExifTool-");
        const fs::path configFile = *configFolder / "exiftool.config";
        AtomicFile::write(configFile, exifToolConfig());
        arguments = {"-config", configFile.string()};
    }
    // Large-file support: without it ExifTool neither reads nor writes past a box of over 2 GB.
    const std::vector<std::string> copies = {
        "-overwrite_original", "-api", "QuickTimeUTC=1", "-api", "LargeFileSupport=1", "-TagsFromFile", from.string(),
        "-QuickTime:CreateDate", "-QuickTime:ModifyDate",
        "-Keys:GPSCoordinates#<${Composite:GPSLatitude#} ${Composite:GPSLongitude#}",
        "-Keys:GPSCoordinates#<${Composite:GPSLatitude#} ${Composite:GPSLongitude#} ${Composite:GPSAltitude#}",
        "-Keys:GPSCoordinates", "-Keys:LocationAccuracyHorizontal", "-Keys:Make<Make", "-Keys:Model<Model",
        "-Keys:Make", "-Keys:Model", "-Keys:Software", "-Keys:ContentIdentifier", "-Keys:ActionVideoStabilizationStrength",
        "-Keys:FullFrameRatePlaybackIntent", "-Keys:CinematicVideo", "-Keys:CinematicVideoIntent",
        "-UserData:GPSCoordinates", "-Keys:CameraLensModel", "-Keys:CameraFocalLength35mmEquivalent", "-XMP:All",
        // Every other item of the original's one Keys list (an Android phone's version, say).
        "-Keys:All"};
    arguments.insert(arguments.end(), copies.begin(), copies.end());
    for (auto& argument : matroskaArguments(original)) arguments.push_back(std::move(argument));

    // The copy's own date and the search marker are written in the same rewrite of the file.
    std::string creationDate;
    if (!original.keysCreationDate.empty()) {
        creationDate = original.keysCreationDate;
        if (!ExifDateTime::hasTimezone(creationDate))
            creationDate += localOffsetAt(creationDate).value_or(ExifDateTime::localUTCOffset(Clock::now()));
    } else if (auto matroskaDate = matroskaCaptureDate(original)) {
        creationDate = *matroskaDate;
    } else if (config.libraryCreationDate) {
        auto zone = ExifDateTime::photosTimeZone(original.quickTimeCreateDate, *config.libraryCreationDate)
                        .value_or(ExifDateTime::TimeZone::local());
        creationDate = ExifDateTime::format(*config.libraryCreationDate, zone);
    }
    if (!creationDate.empty()) arguments.push_back("-Keys:CreationDate=" + creationDate);
    if (config.searchMarker && !config.searchMarker->empty())
        arguments.push_back("-Keys:Description=" + *config.searchMarker);
    auto copied = rewrite(to, std::move(arguments), token);
    if (copied.exitCode != 0) throw TranscodeError::metadataFailed(rewriteProblem(copied, to));
    if (creationDate.empty()) keepMissingMovieDate(original.quickTimeCreateDate, to, token);
}

// ExifTool writes the whole copy anew beside it. Its "Error writing output file" on a disk without
// room for that is a full disk, and is said as one, naming the folder.
std::string MetadataCarrier::rewriteProblem(const ShellResult& run, const fs::path& copy) {
    std::error_code spaceError, sizeError;
    const auto space = fs::space(copy.parent_path(), spaceError);
    const auto size = fs::file_size(copy, sizeError);
    if (run.errorText().find("Error writing output file") != std::string::npos && !spaceError && !sizeError &&
        space.available < size + (std::uintmax_t(1) << 20))
        return "The disk of the folder " + quotedName(copy.parent_path()) + " is full, so the copy's metadata could not "
               "be written. Free some disk space and try again.";
    return "ExifTool did not copy metadata: " + run.errorText();
}

void MetadataCarrier::keepMissingMovieDate(const std::string& sourceCreateDate, const fs::path& destination,
                                           std::stop_token token) const {
    if (!sourceCreateDate.empty() && sourceCreateDate != zeroDate) return;
    // "#=" writes the value as it is: ExifTool 12.57 refuses the zero date through its date parsing.
    const std::string zero = zeroDate;
    auto run = rewrite(destination,
                       {"-overwrite_original", "-api", "LargeFileSupport=1", "-QuickTime:CreateDate#=" + zero,
                        "-QuickTime:ModifyDate#=" + zero, "-QuickTime:TrackCreateDate#=" + zero,
                        "-QuickTime:TrackModifyDate#=" + zero, "-QuickTime:MediaCreateDate#=" + zero,
                        "-QuickTime:MediaModifyDate#=" + zero},
                       token);
    if (run.exitCode != 0) throw TranscodeError::metadataFailed("ExifTool did not clear the movie date: " + run.errorText());
}

void MetadataCarrier::copyFileDates(const fs::path& from, const fs::path& to) noexcept {
    // Linux keeps no settable creation date; the modification date is what file managers show.
    struct stat st{};
    if (::stat(from.c_str(), &st) != 0) return;
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, to.c_str(), times, 0);
}

void MetadataCarrier::carry(const fs::path& from, const fs::path& to, std::stop_token token) const {
    // Encoders and muxers write their own track dates, languages and handler names; an original
    // that is no QuickTime or MP4 movie (Matroska) has no such headers to give.
    if (readOrAbsent([&] { return MovieStructure::tracks(from); })) {
        try {
            MovieAssembler::copyTrackHeaders(from, to);
        } catch (const std::exception& e) {
            throw TranscodeError::metadataFailed(std::string("The tracks' dates, languages and names were not copied: ") + e.what());
        }
    }
    copy(from, to, token);
    copyFileDates(from, to);
}

} // namespace shrinkwell
