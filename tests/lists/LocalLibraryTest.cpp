/*
 * Exercises the list of local files from adding and refusing through probing and saving to loading
 * it again. The library does its slow work elsewhere and hands the results to a manual main queue,
 * so the list changes only when a test pumps that queue. This lets a test look at the state before
 * a result lands, or put two results in a chosen order. Probes are held until the test answers
 * them, or are avoided altogether by providing no tools. The saved JSON document is both checked
 * directly and read back through a second library.
 */
#include "LibraryTestSupport.h"

#include "runtime/Json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A storage folder with a library over it, a manual main queue and held probes.
struct LibraryBench {
    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in the order of their declaration.
    TempDir dir;
    fs::path storage = dir / "storage";
    fs::path media = dir / "media";
    ManualMainQueue main;
    HeldProbes probes;
    // Declared last so that it is destroyed first, while the queue and the probes it refers to
    // still exist.
    std::unique_ptr<LocalLibrary> library;

    // Only the media folder is made here; the storage folder is left to the library.
    explicit LibraryBench(LocalLibrary::ToolchainProvider tools = fakeTools()) {
        fs::create_directories(media);
        open(std::move(tools));
    }
    void open(LocalLibrary::ToolchainProvider tools = fakeTools()) {
        // The old library has to be gone before the next one reads the same document. Assigning
        // alone would build the new one while the old one was still alive.
        library.reset();
        library = std::make_unique<LocalLibrary>(storage / "local-files.json", main, std::move(tools), probes.probe());
    }
    // The content need not be a real video. A lone "x" passes because files are told apart by
    // name, kind and first bytes, and the probes are fakes.
    fs::path file(const fs::path& relative, const std::string& contents = "x") {
        auto path = media / relative;
        fs::create_directories(path.parent_path());
        writeFile(path, contents);
        return path;
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> result;
        for (const auto& f : library->files()) result.push_back(f.path);
        return result;
    }
    // Adds, waits until every addition started is over, then checks that the list holds `expected` files.
    void addAndWait(std::vector<fs::path> given, std::size_t expected) {
        // A failed ASSERT leaves only this helper, so the calling test carries on with its next
        // line.
        library->add(std::move(given));
        ASSERT_TRUE(pumpUntil(main, [&] { return library->addingCount() == 0; }));
        ASSERT_EQ(library->files().size(), expected);
    }
    // Call this only once the library has saved, as it expects the document to exist.
    Json stored() const { return *loadJsonFile(storage / "local-files.json"); }
};

std::string m(const LibraryBench& b, const std::string& relative) { return (b.media / relative).native(); }

} // namespace

// The number returned counts the paths given, not the videos found: two paths give 2 although one
// does not exist and only one file gets listed.
TEST(LocalLibrary, AddReturnsTheNumberGivenAtOnce) {
    LibraryBench b;
    b.file("a/1.mov");
    EXPECT_EQ(b.library->add({}), 0u);
    EXPECT_EQ(b.library->add({b.media / "a", b.media / "nothing-here"}), 2u);
    EXPECT_THAT(b.library->files(), IsEmpty()); // nothing has run on the main thread yet
    ASSERT_TRUE(pumpUntil(b.main, [&] { return b.library->addingCount() == 0; }));
    EXPECT_EQ(b.library->files().size(), 1u);
}

// Names are compared byte by byte, so capitals come before small letters and "Clip10" before
// "Clip2", unlike a sort that reads the digits as numbers.
TEST(LocalLibrary, FolderExpansionKeepsVideosInPlainPathOrder) {
    LibraryBench b;
    b.file("f/Clip2.mov");
    b.file("f/Clip10.mov");
    b.file("f/CLIP.MOV");
    b.file("f/notes.txt");
    b.file("f/.clip.mov");
    b.file("f/.hidden/inside.mov");
    b.file("f/Album.photoslibrary/inside.mov");
    // The folder holding library.db is passed over as a whole, so the video below it stays off the
    // list.
    b.file("f/Store/library.db");
    b.file("f/Store/files/x.mov");
    b.file("f/sub/deep.mp4");
    b.file("elsewhere/linked.mov");
    fs::create_directory_symlink(b.media / "elsewhere", b.media / "f/link");
    fs::create_symlink(b.media / "elsewhere/linked.mov", b.media / "f/filelink.mov");
    // Carries a video's name on purpose, so only its kind can keep it out.
    ASSERT_EQ(mkfifo((b.media / "f/fifo.mov").c_str(), 0600), 0);
    b.file("direct/capture.mxf");

    // Five files come from the folder and one was given by itself. Sorting applies within a
    // folder, while the given paths keep their order, so "direct" comes after "f".
    b.addAndWait({b.media / "f", b.media / "direct/capture.mxf"}, 6);
    // Directory links are not followed; a link to a file is listed as it is named; a FIFO is not listed.
    // A file given by itself may have a video name that folders pass over.
    EXPECT_THAT(b.paths(), ElementsAre(m(b, "f/CLIP.MOV"), m(b, "f/Clip10.mov"), m(b, "f/Clip2.mov"),
                                       m(b, "f/filelink.mov"), m(b, "f/sub/deep.mp4"), m(b, "direct/capture.mxf")));
}

TEST(LocalLibrary, PhotosOtherFilesAndOurOwnFoldersAreRefusedWithASentence) {
    LibraryBench b(noTools());
    const std::string jpeg = "\xFF\xD8\xFF\xE0" "JFIF"; // a JPEG's first bytes
    // Used under a photo's name and under a video's name. The second shows that the content
    // outweighs the extension, while scan.PNG, which holds just "x", is known as a photo by its
    // name in either case.
    b.file("IMG_1064.jpeg", jpeg);
    b.file("disguised.mov", jpeg);
    b.file("scan.PNG");
    b.file("notes.txt");
    b.file("Output/Compressed/IMG_1__Pressbloom.mov");
    b.file("Output/Originals/IMG_1.mov");
    b.file("clip.mov");
    // Has no extension, yet is accepted because it is given by itself, whereas notes.txt is
    // refused for the one it has.
    b.file("recording");
    // Whoever opened these would wait for a writer, or read without end.
    ASSERT_EQ(mkfifo((b.media / "pipe.mov").c_str(), 0600), 0);
    // The link is an ordinary directory entry, so its target's kind has to be looked at.
    fs::create_symlink("/dev/zero", b.media / "device.mp4");
    b.library->setExcludedFolders({b.media / "Output"});
    std::vector<std::string> refused;
    auto watch = b.library->refused.connect([&](const std::vector<std::string>& sentences) {
        refused.insert(refused.end(), sentences.begin(), sentences.end());
    });

    // Twelve paths are given: two are listed, nine get a sentence and the missing file is passed
    // over silently. The path with ".." leads to the same copy as an earlier one and is recognised
    // as lying in the excluded folder. It gets its own sentence, so refusals are not merged.
    b.addAndWait({b.media / "IMG_1064.jpeg", b.media / "disguised.mov", b.media / "scan.PNG", b.media / "notes.txt",
                  b.media / "Output/Compressed/IMG_1__Pressbloom.mov", b.media / "Output/Originals",
                  b.media / "Output/Compressed/../Compressed/IMG_1__Pressbloom.mov", b.media / "clip.mov",
                  b.media / "recording", b.media / "missing.mov", b.media / "pipe.mov", b.media / "device.mp4"},
                 2);
    EXPECT_THAT(b.paths(), ElementsAre(m(b, "clip.mov"), m(b, "recording")));
    const std::string own = " is in one of Pressbloom\u2019s own folders, which hold originals, copies and work files. "
                            "Add videos from their own folders.";
    EXPECT_THAT(refused,
                ElementsAre("\u201cIMG_1064.jpeg\u201d is a photo. Photos are compressed from the photo library.",
                            "\u201cdisguised.mov\u201d is a photo. Photos are compressed from the photo library.",
                            "\u201cscan.PNG\u201d is a photo. Photos are compressed from the photo library.",
                            "\u201cnotes.txt\u201d is not a video. Add video files, or folders that hold them.",
                            "\u201cIMG_1__Pressbloom.mov\u201d" + own, "\u201cOriginals\u201d" + own,
                            "\u201cIMG_1__Pressbloom.mov\u201d" + own,
                            "\u201cpipe.mov\u201d is a pipe, a device or a socket, not a video file. Add video files, "
                            "or folders that hold them.",
                            "\u201cdevice.mp4\u201d is a pipe, a device or a socket, not a video file. Add video "
                            "files, or folders that hold them."));
}

// A folder's photos and other files are left out as a single file would be, and said so once for
// the folder; hidden files are no one's business.
TEST(LocalLibrary, WhatAnAddedFolderHeldBesidesVideosIsToldOnce) {
    // The text file lies in a subfolder and is still counted under the folder that was added. The
    // .DS_Store file is not counted, and "films" gets no sentence because it holds nothing but a
    // video.
    LibraryBench b(noTools());
    b.file("trip/clip.mov");
    b.file("trip/IMG_0001.JPG");
    b.file("trip/notes/readme.txt");
    b.file("trip/.DS_Store");
    b.file("films/only.mov");
    std::vector<std::string> refused;
    auto watch = b.library->refused.connect([&](const std::vector<std::string>& sentences) {
        refused.insert(refused.end(), sentences.begin(), sentences.end());
    });
    // With its trailing slash this path has an empty last component, yet the sentence must still
    // name the folder "trip".
    b.addAndWait({b.media / "trip/", b.media / "films"}, 2);
    EXPECT_THAT(b.paths(), ElementsAre(m(b, "trip/clip.mov"), m(b, "films/only.mov")));
    EXPECT_THAT(refused, ElementsAre("From \u201ctrip\u201d, 1 photo and 1 other file were not added: only videos are "
                                     "added from a folder. Photos are compressed from the photo library."));
}

TEST(LocalLibrary, OurStorageAndOutputFoldersAreNotAdded) {
    LibraryBench b;
    // The storage folder and the output root live inside the folder the user adds.
    b.storage = b.media / "Shrinkwell";
    // Opened again because the document's path is fixed when a library is made. The storage folder
    // is never named as excluded; the library leaves it out by itself.
    b.open();
    b.file("Shrinkwell/copy.mov");
    b.file("Output/Compressed/IMG_1__Pressbloom.mov");
    b.file("holiday.mov");
    // Set after opening again, since the setting belongs to the library object and the earlier one
    // is gone.
    b.library->setExcludedFolders({b.media / "Output"});
    b.addAndWait({b.media}, 1);
    EXPECT_THAT(b.paths(), ElementsAre(m(b, "holiday.mov")));

    // Neither of these two is waited for here; the wait below covers them. An excluded folder's
    // subfolder adds nothing, even when given directly.
    b.library->add({b.media / "Output/Compressed"});
    b.library->add({b.media});
    // The search of the media folder may or may not still come across this file. The result is the
    // same either way: it is listed once, ahead of the older entry.
    b.file("later.mov");
    b.addAndWait({b.media / "later.mov"}, 2);
    EXPECT_THAT(b.paths(), ElementsAre(m(b, "later.mov"), m(b, "holiday.mov")));
}

TEST(LocalLibrary, NewBatchesGoFirstAndKnownPathsAreSkipped) {
    LibraryBench b(noTools()); // no probes: the main queue holds only the additions
    b.file("one/a.mov");
    b.file("two/b.mov");
    b.file("two/c.mov");
    b.addAndWait({b.media / "one"}, 1);
    // Only two of these are new: "one" is already listed, and the last path names two/b.mov once
    // its ".." is resolved. That makes 1 + 2 = 3, with the new batch in front and in its own
    // order.
    b.addAndWait({b.media / "two", b.media / "one", b.media / "two/../two/b.mov"}, 3);
    EXPECT_THAT(b.paths(), ElementsAre(m(b, "two/b.mov"), m(b, "two/c.mov"), m(b, "one/a.mov")));

    // A second addition of the same folder adds nothing and does not save.
    fs::remove(b.storage / "local-files.json");
    // With the document deleted just before, a save would give itself away by creating it again.
    b.library->add({b.media / "two"});
    b.library->add({b.media / "two"});
    // Waits for both answers before pumping, so a single pump handles the two. Probe results would
    // be counted here as well, which is why this bench has no tools.
    ASSERT_TRUE(waitPosted(b.main, 2));
    b.main.pump();
    EXPECT_EQ(b.library->files().size(), 3u);
    EXPECT_FALSE(fs::exists(b.storage / "local-files.json"));
    // Something new must still be added and saved after the additions that changed nothing.
    b.file("three/d.mov");
    b.addAndWait({b.media / "three"}, 4);
    EXPECT_EQ(b.paths().front(), m(b, "three/d.mov"));
}

// Gives one entry per path, even for a file that is gone, which has size 0 and no dates. The time
// of adding is passed in, so it can be compared exactly, while the file's own date is only checked
// to be recent.
TEST(LocalLibrary, DescribeReadsSizeAndDatesOrNothing) {
    TempDir dir;
    writeFile(dir / "clip.mov", "12345");
    auto now = Clock::now();
    // The "./" is given to show that paths are stored in their normal form.
    auto files = LocalLibrary::describe({dir / "./clip.mov", dir / "gone.mov"}, now);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, (dir / "clip.mov").native());
    EXPECT_EQ(files[0].sizeBytes, 5);
    ASSERT_TRUE(files[0].modificationDate);
    EXPECT_LT(std::chrono::abs(*files[0].modificationDate - now), std::chrono::minutes(1));
    EXPECT_EQ(files[0].addedAt, now);
    EXPECT_EQ(files[1].sizeBytes, 0);
    EXPECT_FALSE(files[1].creationDate);
    EXPECT_FALSE(files[1].modificationDate);
}

TEST(LocalLibrary, SavesCompactlyAndLoadsItBack) {
    LibraryBench b(noTools()); // no tools: nothing gets probed
    // A name that is not UTF-8 survives the round trip byte for byte.
    std::string odd = "caf\xE9 \xFF.mov";
    // Listed before plain.mov because "c" sorts before "p", so index 0 below is the odd name.
    b.file(odd);
    b.file("plain.mov");
    b.addAndWait({b.media}, 2);

    auto text = readFile(b.storage / "local-files.json");
    // Without a line break the whole document is one line, which is what saving compactly means
    // here.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    auto json = b.stored();
    EXPECT_EQ(json["version"], 1);
    EXPECT_FALSE(json.contains("roots"));
    // The readable form of the odd name stands beside its exact bytes; a plain name needs none.
    EXPECT_EQ(json["files"][0]["path"], m(b, "caf\uFFFD \uFFFD.mov"));
    // Each byte that is not UTF-8 turns into the same replacement character, so the readable path
    // cannot be turned back into the name. Loading needs the exact bytes for that.
    EXPECT_TRUE(json["files"][0].contains("pathBytes"));
    EXPECT_FALSE(json["files"][1].contains("pathBytes"));
    for (const auto& file : json["files"]) {
        EXPECT_FALSE(file.contains("probe"));
        EXPECT_FALSE(file.contains("problem"));
        EXPECT_TRUE(file["addedAt"].is_number());
    }
    // Kept in a variable of its own because opening again destroys the library it came from.
    auto before = b.library->files();
    b.open(noTools());
    ASSERT_EQ(b.library->files().size(), 2u);
    for (std::size_t i = 0; i < before.size(); ++i) {
        const auto& loaded = b.library->files()[i];
        EXPECT_EQ(loaded.path, before[i].path);
        EXPECT_EQ(loaded.sizeBytes, before[i].sizeBytes);
        // Seconds since 2001 as a double keep the date to well under a microsecond.
        EXPECT_LT(std::chrono::abs(loaded.addedAt - before[i].addedAt), std::chrono::microseconds(1));
        EXPECT_EQ(loaded.modificationDate.has_value(), before[i].modificationDate.has_value());
    }
    EXPECT_EQ(b.library->items().size(), 2u);
    // Checks the bytes and not the readable form, in the path and in the name shown for the item.
    EXPECT_EQ(b.library->files()[0].path, m(b, odd));
    EXPECT_EQ(b.library->items()[0].filename, odd);
}

// A document is taken as a whole or not at all: one entry without addedAt also discards the good
// entry beside it, and a version other than 1 gives an empty list.
TEST(LocalLibrary, DocumentsThatDoNotLoadCountAsEmpty) {
    // The "\/" is JSON's optional escape for a plain slash and must load as one.
    const std::string good = R"({"path":"\/v\/a.mov","sizeBytes":3,"addedAt":700000000.5})";
    struct Case {
        const char* name;
        std::string text;
        std::size_t files;
    } cases[] = {
        {"version 1", R"({"version":1,"files":[)" + good + "]}", 1},
        {"version 2", R"({"version":2,"files":[)" + good + "]}", 0},
        {"a file without addedAt", R"({"version":1,"files":[)" + good + R"(,{"path":"/b","sizeBytes":1}]})", 0},
        {"not JSON", "{", 0},
        {"a bad root", R"({"version":1,"files":[],"roots":[{"path":"/v"}]})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "local-files.json", c.text);
        ManualMainQueue main;
        LocalLibrary library(dir / "local-files.json", main, {});
        EXPECT_EQ(library.files().size(), c.files);
        EXPECT_EQ(readFile(dir / "local-files.json"), c.text); // loading never rewrites
    }
}

// A root is kept as long as a listed file lies below it. Removing /v/a/1.mov leaves nothing under
// /v/a, so that root goes, while "/v/" stays for /v/b/2.mov and "/w" for /w/3.mov.
TEST(LocalLibrary, RemovePrunesRootsAndAlwaysSaves) {
    TempDir dir;
    writeFile(dir / "local-files.json",
              R"({"version":1,"files":[{"path":"/v/a/1.mov","sizeBytes":1,"addedAt":1},)"
              R"({"path":"/v/b/2.mov","sizeBytes":1,"addedAt":1},{"path":"/w/3.mov","sizeBytes":1,"addedAt":1}],)"
              R"("roots":[{"path":"/v/a","bookmark":"AQI="},{"path":"/v/","bookmark":""},{"path":"/w","bookmark":""}]})");
    ManualMainQueue main;
    LocalLibrary library(dir / "local-files.json", main, {});
    ASSERT_EQ(library.roots().size(), 3u);

    library.remove({"/v/a/1.mov"});
    ASSERT_EQ(library.roots().size(), 2u);
    // The root keeps its trailing slash as it was stored, and the slash does not stop it from
    // matching files below.
    EXPECT_EQ(library.roots()[0].path, "/v/");
    EXPECT_EQ(library.roots()[1].path, "/w");

    // Deleting the document makes the save visible. Removing a path that is not listed changes
    // nothing but still writes, unlike an addition without new files.
    fs::remove(dir / "local-files.json");
    library.remove({"/not/listed.mov"});
    ASSERT_TRUE(fs::exists(dir / "local-files.json"));
    auto json = *loadJsonFile(dir / "local-files.json");
    EXPECT_EQ(json["roots"][1]["path"], "/w");
    EXPECT_EQ(json["files"].size(), 2u);
}

TEST(LocalLibrary, AvailabilityMarksAndClearsFileNotFound) {
    LibraryBench b;
    auto clip = b.file("clip.mov");
    auto broken = b.file("broken.mov");
    b.addAndWait({clip, broken}, 2);
    // Both probes are now held, so the count of two checked at the end starts from here.
    ASSERT_TRUE(b.probes.waitStarted(2));
    b.probes.answer(clip.native(), videoProbe());
    // The "ffprobe: " prefix makes the held probe raise a ToolError, as a failing tool would. The
    // library then records its own sentence as the file's problem.
    b.probes.answer(broken.native(), std::string("ffprobe: Invalid data found when processing input"));
    ASSERT_TRUE(pumpUntil(b.main, [&] { return b.library->probingCount() == 0; }));

    fs::remove(clip);
    fs::remove(broken);
    b.library->refreshAvailability();
    // Both files are gone, but only the one without a problem is marked as not found. Index 0 is
    // the clip, since files keep the order in which they were given.
    ASSERT_TRUE(pumpUntil(b.main, [&] { return b.library->files()[0].problem == LocalLibrary::fileNotFound; }));
    // A file that failed probing keeps that problem, in our words rather than the tool's.
    EXPECT_EQ(b.library->files()[1].problem, LocalLibrary::unreadableVideo(broken));
    EXPECT_THAT(b.stored()["files"][0]["problem"], LocalLibrary::fileNotFound);

    // Restored, it loses the mark; it kept its probe result, so nothing is probed again.
    writeFile(clip, "x");
    b.library->refreshAvailability();
    ASSERT_TRUE(pumpUntil(b.main, [&] { return !b.library->files()[0].problem; }));
    EXPECT_EQ(b.library->probingCount(), 0);
    EXPECT_EQ(b.probes.started().size(), 2u);
}

// Without tools the clip is listed with no probe result. That is what sets it apart from a
// restored file that was probed before, which is not probed again.
TEST(LocalLibrary, RestoredFileWithoutProbeIsProbed) {
    LibraryBench b(noTools());
    auto clip = b.file("clip.mov");
    b.addAndWait({clip}, 1);
    fs::remove(clip);
    b.library->refreshAvailability();
    ASSERT_TRUE(pumpUntil(b.main, [&] { return b.library->files()[0].problem.has_value(); }));

    writeFile(clip, "x");
    // The new library knows of the clip, its problem and its missing probe result only from the
    // saved document. Now that there are tools, the refresh can send it to a probe.
    b.open(fakeTools());
    b.library->refreshAvailability();
    ASSERT_TRUE(pumpUntil(b.main, [&] { return !b.probes.started().empty(); }));
    EXPECT_EQ(b.probes.started()[0], clip.native());
}

// The check judges only the paths it looked at: a file added while it ran is not marked missing.
TEST(LocalLibrary, AvailabilityCheckJudgesOnlyItsOwnPaths) {
    // No tools, so the one thing posted before the check starts is the addition.
    LibraryBench b(noTools());
    auto old = b.file("old.mov");
    b.addAndWait({old}, 1);
    fs::remove(old);
    b.file("new.mov");
    b.library->add({b.media / "new.mov"});
    // The addition is waiting in the main queue when the check takes its paths, so the addition
    // lands between the check's start and its answer.
    ASSERT_TRUE(waitPosted(b.main, 1));
    b.library->refreshAvailability();
    // Waits for the addition and for the mark, because only then have both landed. The new file
    // goes in front, which puts the old one at index 1.
    ASSERT_TRUE(pumpUntil(b.main, [&] {
        return b.library->files().size() == 2 && b.library->files()[1].problem.has_value();
    }));
    EXPECT_EQ(b.library->files()[1].path, old.native());
    EXPECT_EQ(b.library->files()[1].problem, LocalLibrary::fileNotFound);
    EXPECT_EQ(b.library->files()[0].path, (b.media / "new.mov").native());
    // The new file was not among the paths checked, and a mark here would mean that being absent
    // from the answer was taken for being missing from the disk.
    EXPECT_FALSE(b.library->files()[0].problem);
}
