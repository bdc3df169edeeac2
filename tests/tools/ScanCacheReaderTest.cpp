/*
 * Decodes the same scan cache text in two ways and compares the outcomes:
 * ScanCacheReader::readFile works on a file, the reference on one JSON tree parsed from the text.
 * String helpers splice small JSON fragments into documents, and a table of sound and broken ones
 * drives the comparison. Each text goes through the reference first, whose success or failure must
 * match the table, and is then written to a temporary file for the reader. Equal results mean
 * equal contents, or no value on both sides.
 */
#include "TestSupport.h"
#include "runtime/Json.h"
#include "runtime/ReadOrAbsent.h"
#include "tools/ScanCacheReader.h"

#include <gtest/gtest.h>

#include <string>

using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

// The reference: the whole file as one JSON tree, decoded by from_json.
std::optional<ScanCache::Contents> readThroughTree(const std::string& text) {
    // Text that does not parse stops at the check below; a tree of the wrong shape fails inside
    // the lambda, and readOrAbsent turns that into no value as well.
    auto document = parseJson(text);
    if (!document) return std::nullopt;
    return readOrAbsent([&] { return document->get<ScanCache::Contents>(); });
}

const std::string probe = R"({"sizeBytes":1,"container":"mov","videoCodec":"hevc","audioCodec":"","width":3840,"height":2160,"pixelFormat":"","colorTransfer":"","colorPrimaries":"","colorSpace":"","frameRate":30.0,"rotation":0,"videoTimeBase":"1/600"})";
const std::string video = R"({"id":"V/L0/001","filename":"IMG_1.MOV","pixelWidth":3840,"pixelHeight":2160,"duration":3.5,"sizeBytes":900,"isSlomo":false,"isTimelapse":false,"isCinematic":false,"probe":)" + probe + "}";
// Carries the optional members that plainPhoto lacks, so decoding the two in a row shows whether a
// value of the first leaks into the second. Its first and last characters must stay the record's
// own braces, because two cases cut one off to splice in more members.
const std::string photoRecord = R"({"id":"P/L0/001","filename":"IMG_2.HEIC","uniformTypeIdentifier":"public.heic","pixelWidth":4032,"pixelHeight":3024,"sizeBytes":4000,"creationDate":"2024-03-05T10:00:00Z","mediaSubtypes":8,"isEdited":false,"hasRAWPair":false,"pairedVideoBytes":2000,"liveEdit":"looping","alternate":{"filename":"IMG_2.DNG","uniformTypeIdentifier":"com.adobe.raw-image","sizeBytes":9}})";
const std::string plainPhoto = R"({"id":"M","filename":"m.jpg","uniformTypeIdentifier":"public.jpeg","pixelWidth":1,"pixelHeight":1,"sizeBytes":1,"mediaSubtypes":0,"isEdited":false,"hasRAWPair":false})";
const std::string badPhoto = R"({"id":"Q","filename":"x"})";

// probes is the inside of the object, without its braces, and scan is a complete JSON value. An
// empty scan leaves lastScan out, while the text null writes it as a JSON null.
std::string document(const std::string& probes, const std::string& scan) {
    return R"({"schemaVersion":4,"probes":{)" + probes + "}" + (scan.empty() ? "" : R"(,"lastScan":)" + scan) + "}";
}
// rest must be empty or begin with a comma, since it follows the closed candidates list. The same
// video is listed twice, and both records must come out.
std::string scan(const std::string& rest) {
    return R"({"scannedAt":"2024-03-05T14:07:09Z","minLongestSide":2560,"candidates":[)" + video + "," + video + "]" + rest + "}";
}
const std::string entry = R"("V/L0/001":{"modificationDate":"2024-03-05T10:00:00Z","probe":)" + probe + "}";

} // namespace

// The reader decodes record by record; whatever the file holds, it must come out as the whole
// tree decoded at once would: the same records, or nothing where that would fail.
TEST(ScanCacheReader, ReadsEveryFileAsTheWholeTreeWould) {
    struct Case {
        std::string name, text;
        bool loads;
    };
    // Where a member is repeated the last value counts, even if an earlier one cannot be decoded:
    // photos given as two records and then as one must end as one, not three. The invalid name
    // splits video after 20 characters, inside the key filename, and puts 0xC3 before 0x28, which
    // cannot continue a two-byte sequence. 4294967296 is 2^32 and does not fit a 32-bit int.
    // Version 3 loads here, though a ScanCacheStore over such a file starts empty.
    const Case cases[] = {
        {"everything", document(entry + R"(,"W":{"probe":)" + probe + "}",
                                scan(R"(,"photos":[)" + photoRecord + "," + photoRecord + R"(],"photoSkipped":{"S":1709647629.5,"T":0},"photoScanComplete":false,"photoChangeToken":"AP8Q","photoYearTotals":{"2023":120,"-1":0},"photoStubVersion":2,"videoRuleVersion":2)")),
         true},
        {"no last scan", document(entry, ""), true},
        {"a record with fewer fields after one with more", document(entry, scan(R"(,"photos":[)" + photoRecord + "," + plainPhoto + "]")), true},
        {"optional fields null", document(entry, scan(R"(,"photos":null,"photoSkipped":null,"photoChangeToken":null)")), true},
        {"last scan null", document(entry, "null"), true},
        {"other version", R"({"schemaVersion":3,"probes":{},"lastScan":)" + scan("") + "}", true},
        {"unknown keys everywhere", R"({"future":[{"probes":{"x":1}}],"schemaVersion":4,"probes":{"V":{"probe":)" + probe +
                                        R"(,"note":{"a":[1,{}]}}},"lastScan":)" + scan(R"(,"extra":{"candidates":[1]},"photos":[{"more":[null],)" + photoRecord.substr(1) + "]") + "}",
         true},
        {"members in another order", R"({"lastScan":)" + scan(R"(,"photos":[)" + photoRecord + "]") + R"(,"probes":{)" + entry + R"(},"schemaVersion":4})", true},
        {"escaped names", document(R"("\u00e9\ud83d\ude00\/":{"probe":)" + probe + "}", ""), true},
        {"a repeated probe whose last value is good", document(R"("V":{"probe":1},"V":{"probe":)" + probe + "}", ""), true},
        {"a repeated probe whose last value is bad", document(R"("V":{"probe":)" + probe + R"(},"V":{"probe":1})", ""), false},
        {"repeated photos, the last null", document("", scan(R"(,"photos":[)" + badPhoto + R"(],"photos":null)")), true},
        {"repeated photos, the last good", document("", scan(R"(,"photos":[)" + photoRecord + "," + photoRecord + R"(],"photos":[)" + photoRecord + "]")), true},
        {"repeated last scan", R"({"schemaVersion":4,"probes":{},"lastScan":)" + scan(R"(,"photos":[)" + badPhoto + "]") + R"(,"lastScan":)" + scan("") + "}", true},
        {"repeated probes", R"({"schemaVersion":4,"probes":{"V":{}},"probes":{)" + entry + "}}", true},
        {"a bad photo", document("", scan(R"(,"photos":[)" + photoRecord + "," + badPhoto + "]")), false},
        {"a bad video", document("", R"({"scannedAt":"2024-03-05T14:07:09Z","minLongestSide":0,"candidates":[{"id":"V"}]})"), false},
        {"a video that is a number", document("", R"({"scannedAt":"2024-03-05T14:07:09Z","minLongestSide":0,"candidates":[7]})"), false},
        {"an unknown live edit", document("", scan(R"(,"photos":[)" + photoRecord.substr(0, photoRecord.size() - 1) + R"(,"liveEdit":"spinning"}])")), false},
        {"candidates not a list", document("", R"({"scannedAt":"2024-03-05T14:07:09Z","minLongestSide":0,"candidates":{"a":)" + video + "}}"), false},
        {"photos not a list", document("", scan(R"(,"photos":{"a":)" + photoRecord + "}")), false},
        {"probes not an object", R"({"schemaVersion":4,"probes":[)" + probe + "]}", false},
        {"no probes", R"({"schemaVersion":4,"lastScan":)" + scan("") + "}", false},
        {"a date in another form", document(R"("V":{"modificationDate":"5 March 2024","probe":)" + probe + "}", ""), false},
        {"a count out of range", document("", scan(R"(,"photoYearTotals":{"2023":4294967296})")), false},
        {"invalid UTF-8 in a name", document("", R"({"scannedAt":"2024-03-05T14:07:09Z","minLongestSide":0,"candidates":[)" +
                                                      video.substr(0, 20) + "\xC3\x28" + video.substr(20) + "]}"),
         false},
        {"cut short", document(entry, scan("")).substr(0, 300), false},
        {"something after the end", document(entry, "") + "{}", false},
        {"a list at the top", "[" + document(entry, "") + "]", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto expected = readThroughTree(c.text);
        // Without this check a mistyped case could give no value on both sides and still pass.
        ASSERT_EQ(expected.has_value(), c.loads) << "the case does not test what its name says";
        TempDir dir;
        writeFile(dir / "scan-cache.json", c.text);
        auto read = ScanCacheReader::readFile(dir / "scan-cache.json");
        EXPECT_EQ(read, expected);
    }
    // A folder or a pipe in the file's place does not load, and the pipe is not waited on.
    TempDir dir;
    std::filesystem::create_directory(dir / "scan-cache.json");
    EXPECT_EQ(ScanCacheReader::readFile(dir / "scan-cache.json"), std::nullopt);
    // Opening a FIFO for reading normally blocks until a writer appears, so this call needs a
    // check that it returns.
    EXPECT_TRUE(returnsPromptlyOnFifo(dir / "fifo.json", [&] {
        EXPECT_EQ(ScanCacheReader::readFile(dir / "fifo.json"), std::nullopt);
    }));
}
