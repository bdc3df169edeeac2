/*
 * Reads a photo's metadata through Exiv2 and copies the wanted tags into a CameraFacts. The
 * helpers turn a missing tag or one of an unsuitable type into nothing, so it costs only its own
 * field. A file that cannot be opened or parsed gives no facts at all. The library setup has to
 * run before the first Exiv2 call.
 */
#include "platform/image/CameraFacts.h"

#include "platform/image/ColourProfile.h"
#include "platform/image/Exiv2Setup.h"
#include "runtime/RegularFile.h"

#include <exiv2/exiv2.hpp>

namespace shrinkwell {

namespace {

// The pointer leads into the data, so it holds only while that data lives unchanged.
const Exiv2::Exifdatum* find(const Exiv2::ExifData& data, const char* key) {
    auto it = data.findKey(Exiv2::ExifKey(key));
    return it == data.end() ? nullptr : &*it;
}

std::optional<std::string> text(const Exiv2::ExifData& data, const char* key) {
    const auto* d = find(data, key);
    if (!d || d->typeId() != Exiv2::asciiString) return std::nullopt;
    // Padding zeros are cut from the end. A tag of nothing else gives an empty string, which still
    // counts as present.
    std::string value = d->toString();
    while (!value.empty() && value.back() == '\0') value.pop_back();
    return value;
}

bool isNumber(Exiv2::TypeId type) {
    switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::unsignedRational:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::signedRational:
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
        return true;
    default:
        return false;
    }
}

std::optional<double> number(const Exiv2::Exifdatum* d, long index = 0) {
    // This also takes the null that find returns for a missing tag, so callers can pass its result
    // straight on.
    if (!d || !isNumber(d->typeId()) || index < 0 || d->count() <= index) return std::nullopt;
    const auto& value = d->value();
    // Rationals are divided here because toLong would drop the fraction: 28/10 has to give 2.8,
    // not 2. A zero denominator counts as no value.
    if (d->typeId() == Exiv2::unsignedRational || d->typeId() == Exiv2::signedRational) {
        auto r = value.toRational(index);
        if (r.second == 0) return std::nullopt;
        return double(r.first) / double(r.second);
    }
    return double(value.toLong(index));
}

} // namespace

std::optional<CameraFacts> CameraFacts::read(const std::filesystem::path& file) {
    prepareExiv2();
    // Exiv2 opens by name and would wait forever on a pipe named like a photo.
    if (!RegularFile::open(file).valid()) return std::nullopt;
    try {
        auto image = Exiv2::ImageFactory::open(file.string());
        if (image.get() == nullptr) return std::nullopt;
        image->readMetadata();
        const auto& exif = image->exifData();
        CameraFacts facts;
        facts.make = text(exif, "Exif.Image.Make");
        facts.model = text(exif, "Exif.Image.Model");
        facts.lensModel = text(exif, "Exif.Photo.LensModel");
        facts.focalLength = number(find(exif, "Exif.Photo.FocalLength"));
        facts.focalLengthIn35mm = number(find(exif, "Exif.Photo.FocalLengthIn35mmFilm"));
        facts.fNumber = number(find(exif, "Exif.Photo.FNumber"));
        facts.exposureTime = number(find(exif, "Exif.Photo.ExposureTime"));
        // The tag may hold several speeds. They keep their stored order, and one that cannot be
        // read is skipped.
        if (const auto* iso = find(exif, "Exif.Photo.ISOSpeedRatings"))
            for (long i = 0; i < long(iso->count()); ++i)
                if (auto v = number(iso, i)) facts.isoSpeeds.push_back(*v);
        if (image->iccProfileDefined()) {
            // The buffer belongs to the image, so the name is taken from it while the image is
            // still open.
            const Exiv2::DataBuf* icc = image->iccProfile();
            if (icc && icc->pData_ && icc->size_ > 0)
                facts.profileName = ColourProfile::description({icc->pData_, std::size_t(icc->size_)});
        }
        return facts;
    } catch (const Exiv2::AnyError&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace shrinkwell
