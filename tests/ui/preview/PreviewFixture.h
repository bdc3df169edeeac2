#pragma once
// A preview controller on the inspectors' headless model whose player,
// stills, encoder and decoders are made-up pictures: a 2400 × 1800 scene whose smaller versions
// lose detail as a real encoder would.
#include "ui/base/UiContext.h"
#include "ui/inspector/InspectorTestSupport.h"
#include "appmodel/preview/PreviewController.h"

#include <QImage>
#include <QPainter>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

namespace shrinkwell::test {

// The scene at `side` pixels wide; `block` > 1 coarsens it the way a smaller copy would look.
inline std::shared_ptr<const Bitmap> previewScene(int width, int block = 1) {
    const int height = width * 3 / 4;
    QImage image(width, height, QImage::Format_RGBA8888);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(0.6, QColor(250, 200, 140));
    sky.setColorAt(1, QColor(60, 90, 60));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(255, 230, 120));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(width * 0.7, height * 0.3), width * 0.08, width * 0.08);
    painter.setBrush(QColor(40, 70, 50));
    QPolygonF hills;
    hills << QPointF(0, height) << QPointF(0, height * 0.65) << QPointF(width * 0.3, height * 0.5)
          << QPointF(width * 0.55, height * 0.68) << QPointF(width * 0.8, height * 0.55) << QPointF(width, height * 0.7)
          << QPointF(width, height);
    painter.drawPolygon(hills);
    // Fine lines that show what compression does to detail.
    painter.setPen(QPen(QColor(255, 255, 255, 200), std::max(1, width / 1200)));
    for (int i = 0; i < 40; ++i) painter.drawLine(QPointF(width * 0.1 + i * width * 0.004, height * 0.15),
                                                  QPointF(width * 0.1 + i * width * 0.004, height * 0.35));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(std::max(8, width / 40));
    painter.setFont(font);
    painter.drawText(QRectF(width * 0.05, height * 0.4, width * 0.5, height * 0.1), QStringLiteral("Pressbloom 2041"));
    painter.end();
    if (block > 1) image = image.scaled(width / block, height / block, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .scaled(width, height);
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.channels = 4;
    bitmap.pixels.assign(image.constBits(), image.constBits() + image.sizeInBytes());
    return std::make_shared<const Bitmap>(std::move(bitmap));
}

// The inspectors' headless model, with a preview's photo and controller.
struct PreviewFixture : InspectorModel {
    using InspectorModel::InspectorModel;

    // What a window of the preview is given: the main queue, the model and its jobs.
    UiContext context() { return {.mainQueue = &main, .model = model.get(), .jobs = &model->jobs()}; }

    static MediaItem photo() {
        PhotoCandidate p;
        p.id = "5E1F0C2A-PREVIEW/L0/001";
        p.filename = "IMG_2041.JPG";
        p.uniformTypeIdentifier = "public.jpeg";
        p.pixelWidth = 2400;
        p.pixelHeight = 1800;
        p.sizeBytes = 4'210'000;
        p.creationDate = std::chrono::system_clock::now() - std::chrono::hours(24 * 40);
        p.isLocal = true;
        return MediaItem(p);
    }

    // Each quality's copy is coarser; sizes as a real encode of such a photo would come out.
    std::unique_ptr<PreviewController> controller() {
        PreviewController::Services s;
        s.player.locate = [](const MediaItem&, bool, const std::function<void(double)>&) {
            return std::optional<std::filesystem::path>();
        };
        s.photo.cached = [](const MediaSource&, int) { return previewScene(1200); };
        s.photo.large = [](const MediaSource&, std::stop_token) { return PhotoPreviewLoader::Large{}; };
        s.photo.thumbnail = [](const MediaSource&, int, std::function<void(PhotoPreviewLoader::Picture)>) {
            return std::function<void()>([] {});
        };
        s.encoder = [](const MediaItem& item, const std::filesystem::path& folder, PhotoResolution,
                       std::stop_token) -> std::optional<PhotoVariantsModel::Output> {
            PhotoVariantsModel::Output out{folder / "original.jpg", item.sizeBytes, {}, {}};
            out.outputs[PhotoQuality::high] = {2'650'000, folder / "variant-high.heic", {}};
            out.outputs[PhotoQuality::balanced] = {1'480'000, folder / "variant-balanced.heic", {}};
            out.outputs[PhotoQuality::smaller] = {820'000, folder / "variant-smaller.heic", {}};
            return out;
        };
        // Made here, on the test's thread: a preview leaves its decodes to finish on shared workers
        // that may outlive the test, so they paint nothing and read only what they hold.
        auto scenes = std::make_shared<std::map<int, std::shared_ptr<const Bitmap>>>();
        for (int block : {1, 2, 4, 8}) (*scenes)[block] = previewScene(1200, block);
        s.decoder = [scenes](const std::filesystem::path& file, std::stop_token) -> std::optional<Bitmap> {
            return *scenes->at(blockOf(file));
        };
        s.zoom.fullImage = [](const std::filesystem::path& file, std::stop_token) -> std::optional<Bitmap> {
            return *previewScene(2400, blockOf(file));
        };
        auto c = std::make_unique<PreviewController>(main, MediaSource(), std::move(s));
        c->configure(model.get(), {});
        return c;
    }
    static int blockOf(const std::filesystem::path& file) {
        const std::string name = file.filename().string();
        if (name.find("high") != std::string::npos) return 2;
        if (name.find("balanced") != std::string::npos) return 4;
        if (name.find("smaller") != std::string::npos) return 8;
        return 1;
    }
};

} // namespace shrinkwell::test
