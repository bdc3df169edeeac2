#include "photo/PhotoEncoder.h"

#include "platform/image/ExifFields.h"
#include "platform/image/HeicEncoder.h"
#include "platform/image/HeifAuxiliaryCopy.h"
#include "platform/image/JpegReader.h"
#include "platform/image/MotionPhoto.h"
#include "runtime/Cancellation.h"
#include "runtime/FileWrites.h"
#include "runtime/FreedMemory.h"
#include "runtime/MadePaths.h"
#include "runtime/Numbers.h"
#include "runtime/Text.h"
#include "runtime/UniqueFd.h"
#include "runtime/UninheritedFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell::PhotoEncoder {

namespace {

bool isDisparity(const std::string& xmp) {
    // Apple names the stored pixel format in apdi:NativeFormat: 'hdis'/'fdis' are disparity,
    // 'hdep'/'fdep' depth.
    for (const char* format : {"1751411059", "1717856627"})
        if (xmp.find(format) != std::string::npos) return true;
    for (const char* format : {"1751410032", "1717855600"})
        if (xmp.find(format) != std::string::npos) return false;
    return asciiLowercased(xmp).find("disparity") != std::string::npos;
}

std::string sizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "\u00D7" + std::to_string(height);
}

void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// Tells each stage as it begins, then ends the encode there when a stop was asked for.
class StageGate {
public:
    StageGate(const Stages& stages, std::stop_token stop) : stages_(stages), stop_(std::move(stop)) {}
    void begin(Stage stage) const {
        if (stages_) stages_(stage);
        checkCancelled(stop_);
    }
    const std::stop_token& stop() const { return stop_; }

private:
    const Stages& stages_;
    std::stop_token stop_;
};

// The output file from preparation to verification: whatever was there goes first, and a failure
// or a stop after that leaves nothing behind.
class Output {
public:
    explicit Output(fs::path path) : path_(std::move(path)) {
        removeQuietly(path_);
        // A job notes its partial copy before the photo is decoded, which may take long: noted again
        // here, the file is born right after a note, so a sweep after a kill knows it as made.
        MadePaths::noteRemade(path_);
        UninheritedOutput create(path_, std::ios::binary | std::ios::trunc);
        if (!create) throw PhotoEncoderError::cannotCreateDestination();
    }
    ~Output() {
        if (!finished_) removeQuietly(path_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Writes the file, reopens it and checks that every auxiliary type of the source is in it.
    Result finish(const HeifFile& file, const ImageFile& source, std::optional<PhotoResize> resize) {
        try {
            Bytes bytes = file.serialize();
            // Written with the system's own calls so that the reason of a failure (a full disk) is known.
            UniqueFd out(::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
            int error = out.valid() ? FileWrites::writeAll(out.get(), bytes.data(), bytes.size()) : errno;
            if (!error && ::fsync(out.get()) != 0) error = errno;
            if (error) fail(PhotoEncoderError::finalizeFailed(std::strerror(error)));
        } catch (const HeifFile::ParseError&) {
            fail(PhotoEncoderError::finalizeFailed());
        }
        auto written = ImageFile::open(path_);
        if (!written) fail(PhotoEncoderError::finalizeFailed());
        auto present = auxiliaryTypes(*written);
        auto expected = auxiliaryTypes(source);
        for (const auto& type : expected)
            if (std::find(present.begin(), present.end(), type) == present.end())
                fail(PhotoEncoderError::auxiliaryNotWritten(type));
        finished_ = true;
        return {fileSize(source.path()), fileSize(path_), expected, resize};
    }

    [[noreturn]] void fail(const PhotoEncoderError& error) {
        removeQuietly(path_);
        throw error;
    }

private:
    fs::path path_;
    bool finished_ = false;
};

std::optional<ImageFile> openImage(const fs::path& path) {
    auto file = ImageFile::open(path);
    if (!file || file->imageCount() < 1) return std::nullopt;
    // Refused on its header, before any decoder or the output starts.
    if (auto problem = pictureSizeProblem(path, file->properties().width, file->properties().height))
        throw PhotoEncoderError::tooLarge(*problem);
    return file;
}

// Refuses, before anything is written, a motion photo and a photo whose auxiliary images our HEIF
// item code cannot carry.
void requireCarriable(const ImageFile& file) {
    const auto& xmp = file.properties().xmp;
    if (MotionPhoto::embedsVideo(file.path(), std::string(xmp.begin(), xmp.end()))) throw PhotoEncoderError::motionPhoto();
    for (const auto& type : auxiliaryTypes(file)) {
        for (const auto& image : file.auxiliaryImages())
            if (auxiliaryType(image) == type && !image.carriable) throw PhotoEncoderError::auxiliaryNotWritten(type);
    }
    // A kind outside the catalogue is named by its URN rather than lost.
    for (const auto& image : file.auxiliaryImages())
        if (!image.carriable && auxiliaryType(image).empty()) throw PhotoEncoderError::auxiliaryNotWritten(image.urn);
}

// The long side of the source's thumbnail item, or 320 when it has none. File managers and our own
// previews read that item instead of decoding the whole photo, so every copy carries one.
int thumbnailSide(const ImageFile& file) {
    constexpr int usual = 320;
    const HeifFile* heif = file.heif();
    if (!heif) return usual;
    for (auto id : heif->referencing("thmb", heif->primaryId())) {
        const HeifProperty* ispe = heif->property(id, "ispe");
        if (!ispe || ispe->box.size() < 20) continue;
        auto at = [&](std::size_t i) {
            return std::uint32_t(ispe->box[i]) << 24 | std::uint32_t(ispe->box[i + 1]) << 16 |
                   std::uint32_t(ispe->box[i + 2]) << 8 | std::uint32_t(ispe->box[i + 3]);
        };
        std::uint32_t side = std::max(at(12), at(16));
        if (side > 0 && side <= 4096) return int(side);
    }
    return usual;
}

// The copy's thumbnail, in its stored orientation, made from `picture`: the photo of `width` × `height`
// that is coded, or a smaller decode of it.
std::optional<Bitmap> thumbnailOf(const Bitmap& picture, std::int64_t width, std::int64_t height, int side) {
    const std::int64_t longSide = std::max(width, height);
    if (longSide <= side) return std::nullopt;
    const double scale = double(side) / double(longSide);
    PixelSize size{std::max<std::int64_t>(1, std::llround(double(width) * scale)),
                   std::max<std::int64_t>(1, std::llround(double(height) * scale))};
    return lanczos(picture, size);
}

HeicEncoder::Metadata metadataOf(const ImageProperties& p, const Bitmap& picture, const ImageFile& file) {
    return {p.exif, p.xmp, p.icc, p.orientation, thumbnailOf(picture, picture.width, picture.height, thumbnailSide(file))};
}

// Encodes the main picture (a Bitmap or a YCbCrPicture), then carries every auxiliary image over unchanged.
template <typename Picture>
HeifFile encodeWithAuxiliary(Picture&& picture, double quality, const HeicEncoder::Metadata& metadata,
                             const ImageFile& source, Output& output, const StageGate& gate) {
    try {
        HeifFile file = HeicEncoder::encode(std::move(picture), quality, metadata, gate.stop());
        if (const HeifFile* from = source.heif())
            for (const auto& image : source.auxiliaryImages())
                if (image.carriable) {
                    gate.begin(Stage::carrying);
                    HeifAuxiliaryCopy::copy(file, *from, image.itemId);
                }
        return file;
    } catch (const HeicEncoder::EncodeError&) {
        output.fail(PhotoEncoderError::finalizeFailed());
    } catch (const HeifFile::ParseError&) {
        output.fail(PhotoEncoderError::finalizeFailed());
    }
}

// A HEIF picture decodes at the size its header states; one that does not is damaged, and a copy
// made of it could only fail its check afterwards. A JPEG is read again for its pixels: one that no
// longer has the size whose pixel limit was checked changed meanwhile and is not copied.
bool holdsWhatItClaims(const ImageFile& file, const Bitmap& picture) {
    if (!file.heif() && file.container() != ImageContainer::jpeg) return true;
    return picture.width == file.properties().width && picture.height == file.properties().height;
}

Bitmap decodeOrFail(const ImageFile& file) {
    Bitmap picture;
    try {
        picture = file.decode();
    } catch (const ImageFile::DecodeError&) {
        throw PhotoEncoderError::unreadable(file.path().filename().string());
    }
    if (!holdsWhatItClaims(file, picture)) throw PhotoEncoderError::unreadable(file.path().filename().string());
    return picture;
}

// A JPEG coded as Y'CbCr 4:2:0 reaches the encoder as its own planes, decoded into the encoder's memory:
// no conversion to RGB and back, a fraction of the memory traffic, and the samples as the JPEG codes them.
// Its thumbnail comes from a decode at a fraction of its size, which costs little more than reading the
// file. Reads before the output is prepared, as the general road does.
Result encodeJpegPlanes(const ImageFile& file, std::pair<int, int> size, const fs::path& output, double quality,
                        const StageGate& gate) {
    const std::string name = file.path().filename().string();
    const ImageProperties& p = file.properties();
    HeicEncoder::Metadata metadata{p.exif, p.xmp, p.icc, p.orientation, std::nullopt};
    std::optional<HeicEncoder::YCbCrPicture> picture;
    try {
        picture.emplace(size.first, size.second);
        JpegReader::readPlanes(file.path(), picture->planes());
    } catch (const JpegReader::ReadError&) {
        throw PhotoEncoderError::unreadable(name);
    } catch (const HeicEncoder::EncodeError&) {
        throw PhotoEncoderError::finalizeFailed();
    }
    if (const int side = thumbnailSide(file); std::max(size.first, size.second) > side) {
        const auto small = JpegReader::reduced(file.path(), side);
        if (!small) throw PhotoEncoderError::unreadable(name);
        metadata.thumbnail = thumbnailOf(*small, size.first, size.second, side);
    }
    gate.begin(Stage::encoding);
    Output out(output);
    HeifFile encoded = encodeWithAuxiliary(std::move(*picture), quality, metadata, file, out, gate);
    gate.begin(Stage::writing);
    return out.finish(encoded, file, std::nullopt);
}

} // namespace

const std::vector<std::string>& auxiliaryTypes() {
    static const std::vector<std::string> types = {depthType,    disparityType,    portraitMatteType,
                                                   skinMatteType, hairMatteType,   teethMatteType,
                                                   glassesMatteType, skyMatteType, hdrGainMapType,
                                                   isoGainMapType, ultraHdrGainMapType};
    return types;
}

const std::vector<std::string>& gainMapTypes() {
    static const std::vector<std::string> types = {hdrGainMapType, isoGainMapType, ultraHdrGainMapType};
    return types;
}

std::string auxiliaryType(const AuxiliaryImage& image) {
    static const std::pair<const char*, const char*> byUrn[] = {
        {"urn:com:apple:photo:2018:aux:portraiteffectsmatte", portraitMatteType},
        {"urn:com:apple:photo:2019:aux:semanticskinmatte", skinMatteType},
        {"urn:com:apple:photo:2019:aux:semantichairmatte", hairMatteType},
        {"urn:com:apple:photo:2019:aux:semanticteethmatte", teethMatteType},
        {"urn:com:apple:photo:2020:aux:semanticglassesmatte", glassesMatteType},
        {"urn:com:apple:photo:2020:aux:semanticskymatte", skyMatteType},
        {"urn:com:apple:photo:2020:aux:hdrgainmap", hdrGainMapType},
        {isoGainMapUrn, isoGainMapType},
        {ultraHdrGainMapUrn, ultraHdrGainMapType},
    };
    if (image.urn == depthUrn || image.urn == "urn:mpeg:mpegB:cicp:systems:auxiliary:depth")
        return isDisparity(image.xmp) ? disparityType : depthType;
    for (auto [urn, type] : byUrn)
        if (image.urn == urn) return type;
    return {};
}

std::vector<std::string> auxiliaryTypes(const ImageFile& file) {
    std::set<std::string> found;
    for (const auto& image : file.auxiliaryImages()) found.insert(auxiliaryType(image));
    std::vector<std::string> out;
    for (const auto& type : auxiliaryTypes())
        if (found.count(type)) out.push_back(type);
    return out;
}

std::string describeAuxiliary(const std::string& type) {
    static const std::pair<const char*, const char*> names[] = {
        {depthType, "Depth map"},          {disparityType, "Depth (disparity) map"},
        {portraitMatteType, "Portrait matte"}, {skinMatteType, "Skin matte"},
        {hairMatteType, "Hair matte"},     {teethMatteType, "Teeth matte"},
        {glassesMatteType, "Glasses matte"}, {skyMatteType, "Sky matte"},
        {hdrGainMapType, "HDR gain map"},  {isoGainMapType, "HDR gain map (ISO)"},
        {ultraHdrGainMapType, "Ultra HDR gain map"},
    };
    for (auto [t, name] : names)
        if (type == t) return name;
    return type;
}

bool isRAW(const fs::path& path) {
    auto file = ImageFile::open(path);
    return file && file->container() == ImageContainer::raw;
}

std::optional<Bitmap> storedOrientation(const Bitmap& image, int orientation) {
    if (image.width < 1 || image.height < 1) return std::nullopt;
    return oriented(image, inverseOrientation(orientation));
}

Result encode(const fs::path& source, const fs::path& output, double quality, std::optional<std::int64_t> maxPixels,
              const Stages& stages, std::stop_token stop) {
    const StageGate gate(stages, stop);
    auto file = openImage(source);
    if (!file) throw PhotoEncoderError::unreadable(source.filename().string());
    if (file->imageCount() >= 2) throw PhotoEncoderError::multipleImages(file->imageCount());
    requireCarriable(*file);
    if (auto plan = downscalePlan(*file, maxPixels))
        if (auto result = downscaled(*file, *plan, output, quality, stages, stop)) return *result;

    // Decoded before the output is prepared: a photo that opens but cannot be decoded leaves an
    // earlier file at the output path alone.
    gate.begin(Stage::decoding);
    // Only at the size whose pixel limit was checked above: the planes are sized by libjpeg's reading
    // of the header, and a file that tells two readers two sizes takes the general road.
    if (file->container() == ImageContainer::jpeg)
        if (auto size = JpegReader::planarSize(source);
            size && size->first == file->properties().width && size->second == file->properties().height)
            return encodeJpegPlanes(*file, *size, output, quality, gate);
    Bitmap picture = decodeOrFail(*file);
    gate.begin(Stage::encoding);
    Output out(output);
    const auto metadata = metadataOf(file->properties(), picture, *file);
    returnFreedMemory(); // what the decoder's threads freed, before the encoder's peak
    HeifFile encoded = encodeWithAuxiliary(std::move(picture), quality, metadata, *file, out, gate);
    gate.begin(Stage::writing);
    return out.finish(encoded, *file, std::nullopt);
}

Result encode(const Bitmap& rendering, const fs::path& metadataFrom, const fs::path& output, double quality,
              const Stages& stages, std::stop_token stop) {
    const StageGate gate(stages, stop);
    auto file = openImage(metadataFrom);
    if (!file) throw PhotoEncoderError::unreadable(metadataFrom.filename().string());
    if (file->imageCount() != 1) throw PhotoEncoderError::multipleImages(file->imageCount());
    const ImageProperties& p = file->properties();
    auto turned = storedOrientation(rendering, p.orientation);
    if (!turned || turned->width != p.width || turned->height != p.height)
        throw PhotoEncoderError::renderingMismatch(sizeText(rendering.width, rendering.height), sizeText(p.width, p.height));
    requireCarriable(*file);

    gate.begin(Stage::encoding);
    Output out(output);
    // The pixels are the rendering's, in its own colour profile; the rest describes the photo.
    HeicEncoder::Metadata metadata = metadataOf(p, *turned, *file);
    metadata.icc = rendering.icc;
    HeifFile encoded = encodeWithAuxiliary(std::move(*turned), quality, metadata, *file, out, gate);
    gate.begin(Stage::writing);
    return out.finish(encoded, *file, std::nullopt);
}

// --- the downscaled road ---

std::optional<DownscalePlan> downscalePlan(const ImageFile& file, std::optional<std::int64_t> maxPixels) {
    if (!maxPixels) return std::nullopt;
    const ImageProperties& p = file.properties();
    if (p.width < 1 || p.height < 1) return std::nullopt;
    auto target = PhotoDownscale::target(p.width, p.height, maxPixels);
    if (!target) return std::nullopt;
    // Depth, disparity and mattes are never resampled, and neither is anything we cannot name.
    for (const auto& image : file.auxiliaryImages()) {
        const auto& gainMaps = gainMapTypes();
        if (std::find(gainMaps.begin(), gainMaps.end(), auxiliaryType(image)) == gainMaps.end()) return std::nullopt;
    }
    return DownscalePlan{p.width, p.height, target->width, target->height};
}

std::optional<Bitmap> lanczos(const Bitmap& image, PixelSize size) {
    if (image.channels != 1 && image.channels != 3 && image.channels != 4) return std::nullopt;
    if (size.width < 1 || size.height < 1 || size.width > INT32_MAX || size.height > INT32_MAX) return std::nullopt;
    return resampledLanczos(image, int(size.width), int(size.height));
}

Bytes downscaledExif(const Bytes& exif, PixelSize size) {
    return withPixelDimensions(exif, std::uint32_t(size.width), std::uint32_t(size.height));
}

std::optional<Bitmap> scaledAuxiliary(const Bitmap& auxiliary, PixelSize oldSize, PixelSize newSize) {
    if (auxiliary.width < 1 || auxiliary.height < 1 || oldSize.width < 1 || oldSize.height < 1) return std::nullopt;
    auto width = roundedInt64(double(newSize.width) * auxiliary.width / double(oldSize.width));
    auto height = roundedInt64(double(newSize.height) * auxiliary.height / double(oldSize.height));
    if (!width || !height) return std::nullopt;
    PixelSize size{std::max<std::int64_t>(1, *width), std::max<std::int64_t>(1, *height)};
    if (size.width >= auxiliary.width && size.height >= auxiliary.height) return std::nullopt;
    return lanczos(auxiliary, size);
}

std::optional<Result> downscaled(const ImageFile& file, const DownscalePlan& plan, const fs::path& output,
                                 double quality, const Stages& stages, std::stop_token stop) {
    const StageGate gate(stages, std::move(stop));
    const ImageProperties& p = file.properties();
    if (p.isFloat) return std::nullopt;
    gate.begin(Stage::decoding);
    Bitmap picture;
    try {
        picture = file.decode();
    } catch (const ImageFile::DecodeError&) {
        return std::nullopt;
    }
    if (!holdsWhatItClaims(file, picture)) throw PhotoEncoderError::unreadable(file.path().filename().string());
    if (picture.width != plan.sourceWidth || picture.height != plan.sourceHeight) return std::nullopt;
    PixelSize from{plan.sourceWidth, plan.sourceHeight}, to{plan.targetWidth, plan.targetHeight};
    auto resized = lanczos(picture, to);
    if (!resized) return std::nullopt;
    picture = {}; // the full-size pixels are no longer needed

    gate.begin(Stage::encoding);
    Output out(output);
    HeicEncoder::Metadata metadata = metadataOf(p, *resized, file);
    metadata.exif = downscaledExif(p.exif, to);
    try {
        HeifFile encoded = HeicEncoder::encode(std::move(*resized), quality, metadata, gate.stop());
        resized.reset();
        if (const HeifFile* source = file.heif()) {
            for (const auto& image : file.auxiliaryImages()) {
                gate.begin(Stage::carrying);
                std::optional<Bitmap> scaled;
                if (auto aux = file.decodeAuxiliary(image.itemId)) scaled = scaledAuxiliary(*aux, from, to);
                if (scaled) {
                    // Gain maps are monochrome: a scratch file codes the smaller one, whose items we take.
                    HeifFile coded = HeicEncoder::encode(*scaled, quality, {}, gate.stop());
                    HeifAuxiliaryCopy::copyRecoded(encoded, *source, image.itemId, coded);
                } else {
                    HeifAuxiliaryCopy::copy(encoded, *source, image.itemId);
                }
            }
        }
        gate.begin(Stage::writing);
        return out.finish(encoded, file, PhotoResize{from, to});
    } catch (const HeicEncoder::EncodeError&) {
        out.fail(PhotoEncoderError::finalizeFailed());
    } catch (const HeifFile::ParseError&) {
        out.fail(PhotoEncoderError::finalizeFailed());
    }
}

} // namespace shrinkwell::PhotoEncoder
