// Scrolls collections of generated items (1,000, 10,000 and 100,000 by default, or the sizes given
// with -rows 1000,100000; library photos, or video files with -items videos) and writes the
// benchmark's report for each, with the size in its name when there are several, then a summary
// of the CPU figures on standard output. With -offloaded, no item has a picture, as in a library
// whose originals are not on this computer.
// Thumbnails are drawn pictures made on the provider's pool threads with a short pause, standing
// in for decoding, so the figures measure the surface and the provider rather than a disk.
#include "ui/base/QtMainQueue.h"
#include "appmodel/thumbnails/ThumbnailProvider.h"
#include "ui/collection/MediaCollectionModel.h"
#include "ui/collection/MediaCollectionView.h"
#include "ui/collection/ScrollBenchmark.h"
#include "ui/collection/ThumbnailService.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

struct Run {
    int rows = 100000;
    QString output, window = "1920x1080", layout = "grid", kind = "photos";
    bool offloaded = false;
    double seconds = 8;
};

int scroll(const Run& run) {
    QtMainQueue main(qApp);
    MediaListModel list(main);
    const bool photos = run.kind == "photos";
    std::vector<MediaItem> items;
    items.reserve(std::size_t(run.rows));
    const auto start = Clock::now();
    for (int i = 0; i < run.rows; ++i) {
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

    const bool offloaded = run.offloaded;
    auto provider = std::make_shared<ThumbnailProvider>(
        main, [offloaded](const MediaSource& s, int side, const std::string&, std::stop_token stop) {
            return drawn(s, side, stop, offloaded);
        });
    ThumbnailService thumbnails(provider);
    const bool grid = run.layout != "list";
    MediaCollectionModel model(list, !photos);
    model.setGrouping(BrowserGrouping::months, grid);
    MediaCollectionView view;
    view.setStyle(grid ? BrowserLayout::grid : BrowserLayout::list);
    view.setDataSource(&model);
    view.setThumbnails(&thumbnails);
    view.resize(1320, 800);
    view.show();

    ScrollBenchmark::Options options;
    options.output = run.output;
    options.window = ScrollBenchmark::parseWindow(run.window);
    options.glideSeconds = run.seconds;
    return ScrollBenchmark::runForLaunch(list, view, options);
}

// One line per phase: span CPU p99 / max / over 8.34 ms, then the same by frame.
void summarise(const QString& report, int rows) {
    QFile file(report);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonArray phases = QJsonDocument::fromJson(file.readAll()).object()["phases"].toArray();
    for (const auto& value : phases) {
        const QJsonObject phase = value.toObject();
        std::printf("%7d  %-26s span cpu p99 %6.2f max %6.1f over8 %3d", rows, qPrintable(phase["name"].toString()),
                    phase["cpuP99"].toDouble(), phase["cpuMax"].toDouble(), phase["cpuOver8"].toInt());
        if (phase.contains("frameCpuP99"))
            std::printf("   frame cpu p50 %5.2f p99 %5.2f max %5.1f over8 %3d", phase["frameCpuP50"].toDouble(),
                        phase["frameCpuP99"].toDouble(), phase["frameCpuMax"].toDouble(), phase["frameCpuOver8"].toInt());
        std::printf("\n");
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Run run;
    QString sizes = "1000,10000,100000";
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "-scrollBench") run.output = args[++i];
        else if (args[i] == "-benchWindow") run.window = args[++i];
        else if (args[i] == "-rows") sizes = args[++i];
        else if (args[i] == "-glideSeconds") run.seconds = args[++i].toDouble();
        else if (args[i] == "-layout") run.layout = args[++i];
        else if (args[i] == "-items") run.kind = args[++i]; // photos (library items) or videos (files)
    }
    run.offloaded = args.contains("-offloaded");
    std::vector<int> rows;
    for (const QString& size : sizes.split(',', Qt::SkipEmptyParts))
        if (const int n = size.toInt(); n > 0) rows.push_back(n);
    if (run.output.isEmpty() || rows.empty()) {
        std::fprintf(stderr, "Give the report's path with -scrollBench <file> and the sizes with -rows 1000,10000.\n");
        return 2;
    }
    const QString report = run.output;
    for (const int n : rows) {
        run.rows = n;
        // Several sizes: report.json becomes report-1000.json, report-10000.json and so on.
        if (rows.size() > 1) {
            const qsizetype dot = report.lastIndexOf('.');
            const QString suffix = QStringLiteral("-%1").arg(n);
            run.output = dot > report.lastIndexOf('/') ? QString(report).insert(dot, suffix) : report + suffix;
        }
        if (const int status = scroll(run)) return status;
        summarise(run.output, n);
    }
    return 0;
}

