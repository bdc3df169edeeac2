// Whether an edit can travel with a copy, the edit's property list in both encodings, and the check
// of what the library kept.
#include "library/PhotoEditTransfer.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <functional>
#include <memory>

using namespace shrinkwell;
using namespace shrinkwell::PhotoEditTransfer;

namespace {

// Checks PhotoEditTransfer on plain values, without a library: how mode decides between carrying,
// baking and keeping an edit, how adjustment parses the edit's property list, and how verify
// compares the parts sent with those stored. Most tests are tables whose rows are named by
// SCOPED_TRACE. This helper gives every resource the same 100 bytes, so the mode rows differ only
// in types and flags. fullAdjustmentDictionary and fullAdjustment describe one edit, as a list and
// as the parsed value, and must change together.
std::vector<Resource> ofTypes(std::initializer_list<int> types) {
    std::vector<Resource> result;
    for (int type : types) result.push_back({type, 100});
    return result;
}

// A property list written by the same library the reader uses, in its binary or XML encoding.
std::string encoded(plist_t root, bool binary) {
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (binary) plist_to_bin(root, &bytes, &length);
    else plist_to_xml(root, &bytes, &length);
    // Built with the length because a binary list contains zero bytes, and copied before the
    // buffer goes back to the free function that matches its encoding.
    std::string result(bytes, length);
    binary ? plist_to_bin_free(bytes) : plist_to_xml_free(bytes);
    // Takes over the caller's node: a root can be encoded once and must not be used afterwards.
    plist_free(root);
    return result;
}

plist_t fullAdjustmentDictionary() {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "adjustmentFormatIdentifier", plist_new_string("com.apple.photo"));
    plist_dict_set_item(root, "adjustmentFormatVersion", plist_new_string("1.5"));
    plist_dict_set_item(root, "adjustmentEditorBundleID", plist_new_string("com.apple.Photos"));
    plist_dict_set_item(root, "adjustmentBaseVersion", plist_new_uint(2));
    // The length is passed explicitly since the data begins with a zero byte, where a C string
    // would end.
    plist_dict_set_item(root, "adjustmentData", plist_new_data("\x00\x01\xff", 3));
    return root;
}

Adjustment fullAdjustment() { return {"com.apple.photo", "1.5", "com.apple.Photos", 2, std::vector<std::uint8_t>{0x00, 0x01, 0xff}}; }

std::string xmlPlist(const std::string& body) {
    // The raw string starts right at the XML declaration, which has to be the first thing in the
    // document.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">)" +
           body + "</plist>";
}

} // namespace

TEST(PhotoEditTransfer, ModeFollowsTheFirstRuleThatApplies) {
    const std::string noPicture = "Edited photo \u2014 kept as is: the library has no edited picture for it yet.";
    struct Case {
        const char* name;
        std::vector<Resource> resources;
        bool isLive, liveTurnedOff, isRAW;
        Mode expected;
    };
    // The rows pin the order of the rules. {1, 8} holds no edit, and an empty list is unedited
    // even with all three flags set. {1, 7} and {1, 9, 10} show an edit but lack the picture, type
    // 5, so they are kept. {1, 5} on a RAW original reports the missing edit data, so that rule
    // comes before RAW; {1, 5, 7, 12} reports RAW when the flag is set and extra files when it is
    // not, so RAW comes before those.
    const Case cases[] = {
        {"original and base only", ofTypes({1, 8}), false, false, false, Mode::unedited()},
        {"nothing at all", {}, true, true, true, Mode::unedited()},
        {"edit data without a picture", ofTypes({1, 7}), false, false, false, Mode::keep(noPicture)},
        {"edited video of a Live Photo only", ofTypes({1, 9, 10}), true, false, false, Mode::keep(noPicture)},
        {"picture without edit data", ofTypes({1, 5}), false, false, true, Mode::bake("the library has no edit data for it")},
        {"edited RAW", ofTypes({1, 5, 7}), false, false, true, Mode::bake("the original is RAW")},
        {"edited RAW before extra files", ofTypes({1, 5, 7, 12}), false, false, true, Mode::bake("the original is RAW")},
        {"base video kept beside", ofTypes({1, 5, 7, 12}), false, false, false,
         Mode::bake("the library keeps extra files for this edit that cannot be copied")},
        {"video beside", ofTypes({1, 2, 5, 7}), true, false, false, Mode::bake("the library keeps extra files for this edit that cannot be copied")},
        {"edited Live Photo", ofTypes({1, 5, 7, 9, 10}), true, false, false, Mode::carry()},
        {"edited Live Photo without its video", ofTypes({1, 5, 7, 10}), true, false, false,
         Mode::bake("the library has no original video for it")},
        {"Live turned off", ofTypes({1, 5, 7, 9, 10}), false, true, false, Mode::carry()},
        {"once a Live Photo", ofTypes({1, 5, 7, 10}), false, false, false, Mode::bake("it was a Live Photo before the edit")},
        {"once a Live Photo, base video", ofTypes({1, 5, 7, 11}), false, false, false, Mode::bake("it was a Live Photo before the edit")},
        {"edited photo", ofTypes({1, 5, 7, 8, 16, 110}), false, false, false, Mode::carry()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The remaining rows turn on the Live flags. With isLive, {1, 5, 7, 10} lacks the original
        // video, type 9, and is baked; adding 9 lets it be carried. With liveTurnedOff instead,
        // the same five types are carried too. With neither flag, a type 10 or 11 means the asset
        // used to be a Live Photo, so it is baked. Types 8, 16 and 110 do not stand in the way of
        // carrying.
        EXPECT_EQ(mode(c.resources, c.isLive, c.liveTurnedOff, c.isRAW), c.expected);
    }
}

TEST(PhotoEditTransfer, AdjustmentIsReadFromXMLAndBinaryLists) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        EXPECT_EQ(adjustment(encoded(fullAdjustmentDictionary(), binary)), fullAdjustment());
    }
    // Written by hand, so the reader is not tested only against its own library's output. The list
    // omits two fields: a missing version reads as an empty string, a missing editor as no value.
    auto handWritten = adjustment(xmlPlist(R"(<dict>
  <key>adjustmentFormatIdentifier</key><string>com.example.filters</string>
  <key>adjustmentBaseVersion</key><real>3.7</real>
  <key>adjustmentData</key><data>AAH/</data>
</dict>)"));
    ASSERT_TRUE(handWritten);
    EXPECT_EQ(handWritten->formatIdentifier, "com.example.filters");
    EXPECT_EQ(handWritten->formatVersion, "");
    EXPECT_EQ(handWritten->editorBundleID, std::nullopt);
    // The real 3.7 is cut to 3; rounding would give 4.
    EXPECT_EQ(handWritten->baseVersion, 3);
    // AAH/ is base64 for the three bytes 00 01 ff.
    EXPECT_EQ(handWritten->payload, (std::vector<std::uint8_t>{0x00, 0x01, 0xff}));
}

TEST(PhotoEditTransfer, AdjustmentFieldsOfTheWrongKindAreLeftOut) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "adjustmentFormatIdentifier", plist_new_string("com.apple.video"));
    // Only the identifier has the right kind here. The number given as version falls back to an
    // empty string, and the other three fields become empty optionals; the string "2" is not
    // converted to a base version of 2.
    plist_dict_set_item(root, "adjustmentFormatVersion", plist_new_uint(2));
    plist_dict_set_item(root, "adjustmentEditorBundleID", plist_new_uint(7));
    plist_dict_set_item(root, "adjustmentBaseVersion", plist_new_string("2"));
    plist_dict_set_item(root, "adjustmentData", plist_new_string("not data"));
    EXPECT_EQ(adjustment(encoded(root, true)), (Adjustment{"com.apple.video", "", std::nullopt, std::nullopt, std::nullopt}));
}

TEST(PhotoEditTransfer, UnreadableListsGiveNoAdjustment) {
    plist_t array = plist_new_array();
    // The array holds the key's name as an item, so finding that text in the bytes is not enough:
    // the root must be a dictionary.
    plist_array_append_item(array, plist_new_string("adjustmentFormatIdentifier"));
    plist_t numberIdentifier = plist_new_dict();
    plist_dict_set_item(numberIdentifier, "adjustmentFormatIdentifier", plist_new_uint(1));
    plist_t noIdentifier = fullAdjustmentDictionary();
    // All other fields stay valid, so the missing identifier alone must be what rejects the list.
    plist_dict_remove_item(noIdentifier, "adjustmentFormatIdentifier");
    // A binary list ends with a trailer that locates its objects, so the first 40 bytes keep a
    // proper start but cannot be resolved. Each encoded call frees its root, which is why every
    // row needs its own.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not a list", "adjustmentFormatIdentifier = com.apple.photo"},
        {"cut short", encoded(fullAdjustmentDictionary(), true).substr(0, 40)},
        {"broken XML", xmlPlist("<dict><key>adjustmentFormatIdentifier</key><string>x</dict>")},
        {"root is an array", encoded(array, true)},
        {"identifier is a number", encoded(numberIdentifier, false)},
        {"no identifier", encoded(noIdentifier, true)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(adjustment(bytes), std::nullopt);
    }
}

TEST(PhotoEditTransfer, TotalsAddUpInSixtyFourBits) {
    EXPECT_EQ(totals({}), (Totals{0, 0}));
    // One size is already above the signed 32-bit limit of 2,147,483,647, and the sum of two,
    // 6,000,000,000, is above the unsigned one of 4,294,967,295.
    const std::int64_t big = 3'000'000'000;
    EXPECT_EQ(totals({{.sourceBytes = big, .bytes = 10}, {.sourceBytes = big, .bytes = 5}}), (Totals{2 * big, 15}));
}

TEST(PhotoEditTransfer, ForeignEditorNote) {
    // Begins with the parenthesis that closes the app's name in the expected notes.
    const std::string tail = "): the copy keeps the edit and Revert to Original, but that app may not be able to continue its edit on the copy.";
    struct Case {
        std::string identifier;
        std::optional<std::string> editor;
        std::optional<std::string> note;
    };
    // The format identifier decides, not the editor: com.apple.photo gets no note even with
    // com.example.app as editor. com.applesauce.editor shows that the match on com.apple must stop
    // at the dot, and ScreenshotServicesPlus that ScreenshotServices must match whole. The note
    // names the editor if there is one, otherwise the format identifier.
    const Case cases[] = {
        {"com.apple.photo", "com.example.app", std::nullopt},
        {"ScreenshotServices", std::nullopt, std::nullopt},
        {"com.applesauce.editor", std::nullopt, "Edited in another app (com.applesauce.editor" + tail},
        {"ScreenshotServicesPlus", "com.example.shots", "Edited in another app (com.example.shots" + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(foreignEditorNote({.formatIdentifier = c.identifier, .editorBundleID = c.editor}), c.note);
    }
}

TEST(PhotoEditTransfer, ResourceTypeWords) {
    // Numbers without a word of their own, 2 and -3 here, fall back to "resource" and the number.
    const std::pair<int, const char*> cases[] = {{1, "original photo"},        {4, "RAW file"},
                                                 {5, "edited photo"},          {7, "edit data"},
                                                 {8, "previous edit"},         {9, "Live Photo video"},
                                                 {10, "edited Live Photo video"}, {11, "previous edit of the video"},
                                                 {16, "camera edit data"},     {110, "extra edit data"},
                                                 {2, "resource 2"},            {-3, "resource -3"}};
    for (const auto& [type, word] : cases) EXPECT_EQ(PhotoEditTransfer::ResourceType::name(type), word);
}

TEST(PhotoEditTransfer, VerifyComparesWhatTheLibraryKept) {
    // Two parts share type 5, with 300 and 310 bytes, so matching by type alone has to deal with a
    // duplicate.
    const std::vector<Part> sent = {{.type = 1, .bytes = 500}, {.type = 5, .bytes = 300}, {.type = 7, .bytes = 40}, {.type = 5, .bytes = 310}};
    const Adjustment original = fullAdjustment();
    // The starting point of every row. It has a single type 5 resource of 300 bytes, which
    // satisfies the first edited photo but not the 310-byte one; that is why most rows expect
    // secondEdit. The edit data is 999 bytes instead of 40, which must not be reported, and the
    // unset edited flag is no complaint either.
    const Stored kept{std::nullopt, {{1, 500}, {7, 999}, {5, 300}}, original, 1};
    struct Case {
        const char* name;
        std::function<void(Stored&, Adjustment&)> change;
        std::vector<std::string> expected;
    };
    const std::string secondEdit = "the library stored a 300-byte edited photo instead of the 310-byte one";
    // Messages are compared in order: the edited flag, the parts as sent, the edit data, then
    // playback. A stored size of -1 means unknown and matches any size, so that row expects
    // nothing.
    const Case cases[] = {
        {"kept (the edit data's size never counts)", [](Stored&, Adjustment&) {}, {secondEdit}},
        {"flag true", [](Stored& s, Adjustment&) { s.hasAdjustments = true; }, {secondEdit}},
        {"unknown sizes", [](Stored& s, Adjustment&) { s.resources = {{1, -1}, {5, -1}, {7, -1}}; }, {}},
        {"not edited, part missing, other size",
         [](Stored& s, Adjustment&) {
             s.hasAdjustments = false;
             // 501 bytes against 500 is reported as a different size. With type 5 gone, both
             // edited photos sent are missing, so the same sentence appears twice.
             s.resources = {{1, 501}, {7, 40}};
         },
         {"the library does not show the copy as edited", "the library stored a 501-byte original photo instead of the 500-byte one",
          "the library did not keep the edited photo", "the library did not keep the edited photo"}},
        {"unreadable edit data", [](Stored& s, Adjustment&) { s.adjustment.reset(); }, {secondEdit, "the edit data could not be read back"}},
        {"other version",
         [](Stored& s, Adjustment&) { s.adjustment->formatVersion = "1.6"; },
         {secondEdit, "the edit data is com.apple.photo 1.6 instead of com.apple.photo 1.5"}},
        {"other payload", [](Stored& s, Adjustment&) { s.adjustment->payload->push_back(0); }, {secondEdit, "the edit data differs from the original's"}},
        {"other base version", [](Stored& s, Adjustment&) { s.adjustment->baseVersion.reset(); }, {secondEdit, "the edit data differs from the original's"}},
        {"other editor", [](Stored& s, Adjustment&) { s.adjustment->editorBundleID = "x"; }, {secondEdit, "the edit data differs from the original's"}},
        {"original without payload",
         [](Stored& s, Adjustment& a) {
             // Both sides lose their payload, yet a difference is still expected: two absent
             // payloads do not count as a match.
             a.payload.reset();
             s.adjustment->payload.reset();
         },
         {secondEdit, "the edit data differs from the original's"}},
        {"played differently", [](Stored& s, Adjustment&) { s.playback = 3; }, {secondEdit, "the library plays the copy differently from the original"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row changes its own copies, so no change carries over to the next.
        Stored stored = kept;
        Adjustment adjustment = original;
        c.change(stored, adjustment);
        EXPECT_EQ(verify(sent, adjustment, 1, stored), c.expected);
    }
    // Only the parts sent are looked up, so the stored edit data and edited photo that were not
    // sent raise no complaint.
    EXPECT_EQ(verify({{.type = 1, .bytes = 500}}, original, 1, kept), std::vector<std::string>{});
}
