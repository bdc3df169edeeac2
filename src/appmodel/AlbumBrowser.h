#pragma once
// The library's album tree and the one album the browser is limited to. The tree and an album's
// contents are read on worker threads; everything else happens on the main thread.
#include "model/photos/PhotoAlbum.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace shrinkwell {

class AppModel;

class AlbumBrowser {
public:
    AlbumBrowser(AppModel& model, MainQueue& main);
    ~AlbumBrowser();
    AlbumBrowser(const AlbumBrowser&) = delete;
    AlbumBrowser& operator=(const AlbumBrowser&) = delete;

    // --- Published state (main thread)
    const std::vector<PhotoAlbum>& albums() const { return albums_; }
    const std::optional<PhotoAlbum>& selectedAlbum() const { return selectedAlbum_; }
    // A refresh waits for the end of the tree read under way, or of the queue run.
    bool refreshQueued() const { return refreshQueued_; }
    Signal<> albumsChanged;
    Signal<> selectedAlbumChanged;

    // Reads the tree again and reloads the selected album; while the queue runs the album's
    // contents are left for one more refresh after the run.
    void refreshAlbums();
    // Limits the lists to the album; none or a folder lifts the limit. Only the last of quick
    // selections is applied.
    void selectAlbum(std::optional<PhotoAlbum> album);

private:
    void treeLoaded(std::vector<PhotoAlbum> tree, const std::optional<PhotoAlbum>& reloaded,
                    std::optional<PhotoAlbumContents> contents);
    void selectionLoaded(std::uint64_t generation, std::optional<PhotoAlbumContents> contents);

    AppModel& model_;
    std::vector<PhotoAlbum> albums_;
    std::optional<PhotoAlbum> selectedAlbum_;
    bool refreshQueued_ = false;
    bool treeLoading_ = false;
    bool selectionLoading_ = false;
    // Only the latest selection's contents are applied.
    std::uint64_t selectionGeneration_ = 0;

    MainQueueAnchor<AlbumBrowser> anchor_;
    TaskPool readers_{2, "Swell.albums"};
};

} // namespace shrinkwell
