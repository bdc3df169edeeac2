/*
 * Reads the album tree and album contents on worker threads and applies the results on the main
 * thread, where all members are changed. A refresh goes from refreshAlbums to treeLoaded, a
 * selection from selectAlbum to selectionLoaded, and both hand the contents to the model, which
 * filters its lists by them. The two reads can overlap and end in either order, so each result is
 * checked against the present selection before it counts.
 */
#include "appmodel/AlbumBrowser.h"

#include "appmodel/AppModel.h"

namespace shrinkwell {

AlbumBrowser::AlbumBrowser(AppModel& model, MainQueue& main) : model_(model), anchor_(main, *this) {}

AlbumBrowser::~AlbumBrowser() {
    // Released before the pool shuts down, so results that readers still post no longer reach this
    // object.
    anchor_.release();
    readers_.shutdown();
}

void AlbumBrowser::refreshAlbums() {
    const auto& library = model_.library();
    if (!library.isAuthorized || !library.isAuthorized()) return;
    // One tree read at a time: requests made meanwhile collapse into a single refresh, started by
    // treeLoaded.
    if (treeLoading_) {
        refreshQueued_ = true;
        return;
    }
    refreshQueued_ = false;
    // Album contents are not read during a run; the stop hook refreshes once more afterwards.
    const bool running = model_.queue().isActive();
    std::optional<PhotoAlbum> reload = running ? std::nullopt : selectedAlbum_;
    if (running && selectedAlbum_) refreshQueued_ = true;

    treeLoading_ = true;
    auto weak = anchor_.weak();
    // The library's functions are copied into the task, so the worker never touches the model or
    // this object.
    readers_.submit([weak, reload, albums = library.albums, albumContents = library.albumContents](std::stop_token) {
        auto tree = std::make_shared<std::vector<PhotoAlbum>>(albums ? albums() : std::vector<PhotoAlbum>{});
        std::optional<PhotoAlbumContents> contents;
        if (reload && albumContents) contents = albumContents(*reload);
        weak.later([tree, reload, contents](AlbumBrowser& browser) {
            browser.treeLoaded(std::move(*tree), reload, contents);
        });
    });
}

void AlbumBrowser::treeLoaded(std::vector<PhotoAlbum> tree, const std::optional<PhotoAlbum>& reloaded,
                              std::optional<PhotoAlbumContents> contents) {
    treeLoading_ = false;
    if (tree != albums_) {
        albums_ = std::move(tree);
        albumsChanged.emit();
    }
    // The user may have picked another album during the read, or a newer read of this one may be
    // under way; the reloaded contents are then dropped.
    if (reloaded && selectedAlbum_ && selectedAlbum_->id == reloaded->id && !selectionLoading_) {
        const PhotoAlbum* found = PhotoAlbum::find(reloaded->id, albums_);
        if (found && contents) {
            if (*found != *selectedAlbum_) { // renamed, or its kind or children changed
                selectedAlbum_ = *found;
                selectedAlbumChanged.emit();
            }
            model_.setAlbumContents(std::move(contents));
        } else {
            selectAlbum(std::nullopt); // the album was deleted
        }
    }
    // The album of the last session is looked for once, in the first tree, found or not.
    if (auto title = model_.takeLaunchAlbumTitle())
        if (const PhotoAlbum* found = PhotoAlbum::findTitled(*title, albums_)) selectAlbum(*found);
    // The run test also prevents a loop: during a run refreshAlbums sets the flag again for a
    // selected album, and each finished tree would start the next read.
    if (refreshQueued_ && !model_.queue().isActive()) refreshAlbums();
}

void AlbumBrowser::selectAlbum(std::optional<PhotoAlbum> album) {
    if (!album && !selectedAlbum_) return;
    if (album && selectedAlbum_ && album->id == selectedAlbum_->id) return;
    // Pick A, then B before A has loaded: A carries 1, the counter stands at 2, and
    // selectionLoaded drops A's contents. Lifting the limit counts up as well, so a late result
    // cannot bring it back.
    const auto generation = ++selectionGeneration_; // drops a selection still loading
    selectionLoading_ = false;
    if (!album || album->kind == PhotoAlbum::Kind::folder) {
        selectedAlbum_.reset();
        selectedAlbumChanged.emit();
        model_.setAlbumContents(std::nullopt);
        return;
    }
    // The selection shows at once; the lists keep the previous limit until the contents arrive.
    selectedAlbum_ = album;
    selectedAlbumChanged.emit();
    selectionLoading_ = true;
    auto weak = anchor_.weak();
    readers_.submit([weak, generation, album = *album, albumContents = model_.library().albumContents](std::stop_token) {
        std::optional<PhotoAlbumContents> contents;
        if (albumContents) contents = albumContents(album);
        weak.later([generation, contents](AlbumBrowser& browser) { browser.selectionLoaded(generation, contents); });
    });
}

void AlbumBrowser::selectionLoaded(std::uint64_t generation, std::optional<PhotoAlbumContents> contents) {
    if (generation != selectionGeneration_ || !selectedAlbum_) return;
    selectionLoading_ = false;
    if (contents) model_.setAlbumContents(std::move(contents));
    else selectAlbum(std::nullopt); // the album is gone
}

} // namespace shrinkwell
