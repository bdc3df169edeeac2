// Scrolls a collection of generated items (100,000 by default; library photos, or video files with
// -items videos) and writes the benchmark's report. With -offloaded, no item has a picture, as in a
// library whose originals are not on this computer.
// Thumbnails are drawn pictures made on the provider's pool threads with a short pause, standing
// in for decoding, so the figures measure the surface and the provider rather than a disk.
#include "ui/base/QtMainQueue.h"
#include "appmodel/thumbnails/ThumbnailProvider.h"
#include "ui/collection/MediaCollectionModel.h"
#include "ui/collection/MediaCollectionView.h"
#include "ui/collection/ScrollBenchmark.h"
#include "ui/collection/ThumbnailService.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace shrinkwell;

namespace {

std::optional<Bitmap> drawn(const MediaSource& source, int side, std::stop_token stop, bool offloaded) {
    std::this_thread::sleep_for(std::chrono::milliseconds(offloaded ? 1 : 4));
    if (stop.stop_requested() || offloaded) return std::nullopt;
    Bitmap image;
    image.width = int(side * 1.8);
    image.height = side;
    image.channels = 4;
    image.pixels.resize(std::size_t(image.width) * image.height * 4);
    const auto hue = std::hash<std::string>()(source.value);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* p = &image.pixels[(std::size_t(y) * image.width + x) * 4];
            p[0] = std::uint8_t((hue & 0xff) * x / image.width);
            p[1] = std::uint8_t((hue >> 8 & 0xff) * y / image.height);
            p[2] = std::uint8_t(hue >> 16 & 0xff);
            p[3] = 255;
        }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString output, window = "1920x1080", layout = "grid", kind = "photos";
    int rows = 100000;
    bool offloaded = false;
    double seconds = 8;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "-scrollBench") output = args[++i];
        else if (args[i] == "-benchWindow") window = args[++i];
        else if (args[i] == "-rows") rows = args[++i].toInt();
        else if (args[i] == "-glideSeconds") seconds = args[++i].toDouble();
        else if (args[i] == "-layout") layout = args[++i];
        else if (args[i] == "-items") kind = args[++i]; // photos (library items) or videos (files)
    }
    offloaded = args.contains("-offloaded");
    if (output.isEmpty()) {
        std::fprintf(stderr, "Give the report's path with -scrollBench <file>.\n");
        return 2;
    }

    QtMainQueue main(&app);
    MediaListModel list(main);
    const bool photos = kind == "photos";
    std::vector<MediaItem> items;
    items.reserve(std::size_t(rows));
    const auto start = Clock::now();
    for (int i = 0; i < rows; ++i) {
        MediaItem item;
        char name[40];
        if (photos) {
            std::snprintf(name, sizeof name, "IMG_%06d.HEIC", i);
            item.source = MediaSource::photos("BENCH-" + std::to_string(i));
            item.kind = MediaKind::photo;
        } else {
            std::snprintf(name, sizeof name, "CLIP%06d.MOV", i);
            item.source = MediaSource::file(std::string("/bench/") + name);
        }
        item.filename = name;
        item.sizeBytes = 50'000'000 + (i * 7919LL) % 900'000'000;
        item.duration = Seconds(5 + i % 300);
        item.width = 1920;
        item.height = 1080;
        item.creationDate = start - std::chrono::hours(6 * i);
        // Some clips carry badges, as a real library's would.
        if (i % 7 == 0) item.risks.push_back(MediaRisk::slomo());
        if (i % 11 == 0) item.risks.push_back(MediaRisk::dolbyVision(5));
        items.push_back(std::move(item));
    }
    list.setContext(MediaRowContext{});
    list.setItems(std::move(items));

    auto provider = std::make_shared<ThumbnailProvider>(
        main, [offloaded](const MediaSource& s, int side, const std::string&, std::stop_token stop) {
            return drawn(s, side, stop, offloaded);
        });
    ThumbnailService thumbnails(provider);
    const bool grid = layout != "list";
    MediaCollectionModel model(list, !photos);
    model.setGrouping(BrowserGrouping::months, grid);
    MediaCollectionView view;
    view.setStyle(grid ? BrowserLayout::grid : BrowserLayout::list);
    view.setDataSource(&model);
    view.setThumbnails(&thumbnails);
    view.resize(1320, 800);
    view.show();

    ScrollBenchmark::Options options;
    options.output = output;
    options.window = ScrollBenchmark::parseWindow(window);
    options.glideSeconds = seconds;
    return ScrollBenchmark::runForLaunch(list, view, options);
}
