// Handler calls, their replies and their errors, through a scripted transport and on a real library.
#include "library/scripting/LibraryHandlers.h"
#include "library/scripting/PhotosScripting.h"

#include "../LibraryServiceFixture.h"
#include "ScriptingFixture.h"

#include "FieldsPrinting.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::PhotosScripting;
using namespace shrinkwell::test;

namespace {
// A reply is positional: title, caption, then keywords.
ScriptValue reply(std::vector<ScriptValue> items) { return ScriptValue::list(std::move(items)); }
ScriptValue text(const char* value) { return ScriptValue::string(value); }
} // namespace

// Converting a reply never reports an error: what does not fit turns into empty fields.
TEST(PhotosScripting, RepliesBecomeFields) {
    struct Case {
        const char* name;
        ScriptValue reply;
        Fields expected;
    };
    // A reply of two items gives wholly empty fields, so even its title "Dawn" is dropped. A
    // single text in the keywords' place becomes a list of one, and an empty keyword inside a list
    // is kept. Missing values read as empty.
    const Case cases[] = {
        {"all three", reply({text("Dawn"), text("At sea"), ScriptValue::strings({"a", "b"})}), {"Dawn", "At sea", {"a", "b"}}},
        {"nothing set", reply({text(""), text(""), ScriptValue::list({})}), {}},
        {"two items only", reply({text("Dawn"), text("At sea")}), {}},
        {"one keyword as text", reply({text("Dawn"), text(""), text("solo")}), {"Dawn", "", {"solo"}}},
        {"an empty keyword stays", reply({text(""), text(""), ScriptValue::strings({"", "x"})}), {"", "", {"", "x"}}},
        {"missing values", reply({ScriptValue{}, ScriptValue{}, ScriptValue{}}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fields(c.reply), c.expected);
    }
}

// Outcome::classify takes a missing number for success, so an error that arrives without one must
// not be passed there as it is. Here it comes out as a failure with number 0, for writing and for
// reading.
TEST(PhotosScripting, AnErrorWithoutANumberIsAFailureNotAWrite) {
    ScriptedTransport transport({ScriptError{std::nullopt, "Photos got an error."}, {}});
    auto written = onScriptThread([] { return writeFields({"Dawn", "", {}}, "A/L0/001", EmptyCaption::keepsCaption); });
    EXPECT_EQ(written, Outcome::failed(0, "Photos got an error."));
    EXPECT_TRUE(written.warning("Title, caption and keywords weren't copied")) << "the user hears of it";

    // The reply can be swapped between calls because perform returns only after its closure has
    // run, so the script thread is not reading it now. This error has neither number nor message,
    // which gives 0 and "unknown error".
    transport.reply = {ScriptError{}, {}};
    auto read = onScriptThread([] { return readFields("A/L0/001"); });
    EXPECT_EQ(std::get<Outcome>(read), Outcome::failed(0, "unknown error"));

    transport.reply = {ScriptError{-609, std::nullopt}, {}};
    EXPECT_EQ(onScriptThread([] { return writeFields({}, "A/L0/001", EmptyCaption::keepsCaption); }),
              Outcome::of(Outcome::Kind::photosUnavailable));
    // Three calls left three entries, so a failed call is not tried again.
    EXPECT_EQ(transport.handlers, (std::vector<std::string>{"writefields", "readfields", "writefields"}));
}

class PhotosScriptingLibrary : public SharedLibraryTest {};

// Each row adds a fresh asset with the same starting fields, so no row sees what another one
// wrote.
TEST_F(PhotosScriptingLibrary, WriteFieldsChangesOnlyWhatItIsGiven) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    struct Case {
        const char* name;
        Fields written;
        EmptyCaption caption;
        Fields expected;
    };
    const Fields before{"Old title", "Old caption", {"k1", "k2"}};
    // An empty title, caption or keyword list means "do not touch". Only clearsCaption lets an
    // empty caption through. Keywords are replaced and not merged: {k1, k2} written with {k2, k3}
    // loses k1.
    const Case cases[] = {
        {"nothing given", {}, EmptyCaption::keepsCaption, before},
        {"empty title keeps the title", {"", "New caption", {}}, EmptyCaption::keepsCaption, {"Old title", "New caption", {"k1", "k2"}}},
        {"clear flag empties the caption", {"New title", "", {}}, EmptyCaption::clearsCaption, {"New title", "", {"k1", "k2"}}},
        {"keywords replace the whole list", {"", "", {"k2", "k3"}}, EmptyCaption::keepsCaption, {"Old title", "Old caption", {"k2", "k3"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = addAsset(*library, {{1, photo}}, [&](photos::AssetCreation& creation) {
            creation.title = before.title;
            creation.caption = before.caption;
            creation.keywords = before.keywords;
        });
        EXPECT_EQ(onScriptThread([&] { return writeFields(c.written, item, c.caption); }), Outcome::ok());
        auto read = onScriptThread([&] { return readFields(item); });
        ASSERT_TRUE(std::holds_alternative<Fields>(read));
        EXPECT_EQ(std::get<Fields>(read), c.expected);
    }
}

TEST_F(PhotosScriptingLibrary, HandlerFailuresCarryTheirNumbers) {
    // Has the form of an identifier but belongs to no asset, so reading and writing both reach the
    // handler and fail there with its number.
    const std::string unknown = "00000000-1111-4222-8333-444444444444/L0/001";
    auto read = onScriptThread([&] { return readFields(unknown); });
    ASSERT_TRUE(std::holds_alternative<Outcome>(read));
    EXPECT_EQ(std::get<Outcome>(read).code, -1728);
    EXPECT_EQ(onScriptThread([&] { return writeFields({"T", "", {}}, unknown, EmptyCaption::keepsCaption); }).code, -1728);

    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    auto item = addAsset(*library, {{1, photo}});
    // The library's own reason must survive into the message, since a failed outcome's warning
    // quotes it.
    library->faults().failNextChange("The disk is read-only.");
    auto refused = onScriptThread([&] { return writeFields({"T", "", {}}, item, EmptyCaption::keepsCaption); });
    EXPECT_EQ(refused.kind, Outcome::Kind::failed);
    EXPECT_NE(refused.message.find("read-only"), std::string::npos) << refused.message;

    // Comes last because everything above needs the shared library. Without one, launching reports
    // false and a read says the library is unavailable instead of failing with a number.
    PhotoLibraryService::setSharedLibrary(nullptr);
    EXPECT_FALSE(launchPhotosIfNeeded());
    EXPECT_EQ(std::get<Outcome>(onScriptThread([&] { return readFields(item); })), Outcome::of(Outcome::Kind::photosUnavailable));
}

TEST_F(PhotosScriptingLibrary, ShowHandsTheItemToTheWindow) {
    auto photo = generatedPhoto();
    SKIP_WITHOUT(photo);
    auto item = addAsset(*library, {{1, photo}});
    // The library is open and holds the item, yet without a presenter the outcome is the same as
    // for an unreachable library.
    EXPECT_EQ(show(item), Outcome::of(Outcome::Kind::photosUnavailable)) << "no window to show it in";

    std::string shown;
    // The presenter refers to the local string, so it must be taken out again before the test
    // ends.
    setItemPresenter([&](const std::string& identifier) { shown = identifier; });
    EXPECT_EQ(show(item), Outcome::ok());
    EXPECT_EQ(shown, item);
    EXPECT_EQ(show("00000000-1111-4222-8333-444444444444/L0/001").code, -1728);
    setItemPresenter({});

    PhotoLibraryService::setSharedLibrary(nullptr);
    // Installed only to record calls. With no shared library, show has to fail before it gets as
    // far as a handler.
    ScriptedTransport transport({});
    EXPECT_EQ(show(item), Outcome::failed(0, "the library did not open"));
    // The list belongs to the script thread, so it is read there. Closures run in order, so a call
    // queued earlier would already be in it.
    EXPECT_TRUE(onScriptThread([&] { return transport.handlers.empty(); })) << "no call is made";
}
