#include "video/live/LiveStillMarking.h"

#include "platform/image/ImageFile.h"
#include "runtime/AtomicFile.h"
#include "runtime/MadePaths.h"
#include "runtime/Paths.h"
#include "runtime/Uuid.h"
#include "tools/Shell.h"
#include "video/live/LivePhotoError.h"
#include "video/live/LivePhotoPipeline.h"

namespace fs = std::filesystem;

namespace shrinkwell::LivePhotoPipeline {

namespace {

// A file or folder that is removed when the step that made it ends, however it ends.
struct Scratch {
    fs::path path;
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

bool sameKind(const ImageFile& a, const ImageFile& b) {
    return a.container() == b.container() && a.properties().width == b.properties().width &&
           a.properties().height == b.properties().height;
}

} // namespace

const std::string& markConfig() {
    static const std::string text = std::string("%Image::ExifTool::UserDefined = (\n"
                                                "    'Image::ExifTool::XMP::Main' => {\n"
                                                "        shrinkwell => {\n"
                                                "            SubDirectory => { TagTable => 'Image::ExifTool::UserDefined::shrinkwell' },\n"
                                                "        },\n"
                                                "    },\n"
                                                ");\n"
                                                "%Image::ExifTool::UserDefined::shrinkwell = (\n"
                                                "    GROUPS => { 0 => 'XMP', 1 => 'XMP-shrinkwell', 2 => 'Image' },\n"
                                                "    NAMESPACE => { 'shrinkwell' => '") +
                                    markNamespace +
                                    "' },\n"
                                    "    WRITABLE => 'string',\n"
                                    "    Copy => { },\n"
                                    ");\n"
                                    "1;\n";
    return text;
}

void markPhoto(const Toolchain& tools, const fs::path& source, const fs::path& to) {
    std::error_code ec;
    if (fs::equivalent(source, to, ec)) throw LivePhotoError::photoNotMarked("the marked copy cannot replace the original photo");
    auto original = ImageFile::open(source);
    if (!original) throw LivePhotoError::photoUnreadable();

    // The marker's settings sit beside the destination, as the marked copy does: job work never goes to
    // the shared temporary folder, where other users could read or plant files.
    const fs::path folder = to.parent_path().empty() ? fs::path(".") : to.parent_path();
    Scratch work{folder / (".Shrinkwell-Live-" + makeUuid())};
    MadePaths::noteMade(work.path, MadePaths::Kind::folder);
    fs::create_directories(work.path, ec);
    const fs::path config = work.path / "mark.config";
    try {
        AtomicFile::write(config, markConfig());
    } catch (const Error&) {
        throw LivePhotoError::photoNotMarked("the marker could not be set");
    }

    // ExifTool writes a new file only; it takes the destination's place once it has been checked.
    std::string name = to.filename().string();
    std::string extension = Paths::extension(name);
    Scratch marked{to.parent_path() /
                   ("." + Paths::stem(name) + "-" + makeUuid() + (extension.empty() ? "" : "." + extension))};
    MadePaths::noteMade(marked.path, MadePaths::Kind::file);
    ShellResult run;
    try {
        run = Shell::run(tools.exiftool,
                         {"-config", config.string(), "-o", marked.path.string(), "-XMP-shrinkwell:Copy=Pressbloom", "--",
                          source.string()},
                         {}, {});
    } catch (const ShellError& e) {
        throw LivePhotoError::photoNotMarked(e.what());
    }
    if (run.exitCode != 0) throw LivePhotoError::photoNotMarked(run.errorText());

    // A missing or damaged copy must never pass as marked: it has to be an image like its source.
    auto copy = ImageFile::open(marked.path);
    if (!copy || !sameKind(*copy, *original))
        throw LivePhotoError::photoNotMarked("the marked photo could not be read as an image");
    if (contentIdentifierOfPhoto(tools, marked.path) != contentIdentifierOfPhoto(tools, source))
        throw LivePhotoError::photoNotMarked("the marked photo lost its Live Photo identifier");
    if (filesHaveSameContents(marked.path, source)) throw LivePhotoError::photoNotMarked("the marker was not written");

    MadePaths::noteRemade(to, marked.path); // a new file takes the partial copy's name
    fs::rename(marked.path, to, ec);
    if (ec) throw LivePhotoError::photoNotMarked("the marked photo could not be saved: " + ec.message());
}

} // namespace shrinkwell::LivePhotoPipeline
