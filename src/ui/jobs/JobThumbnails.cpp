#include "ui/jobs/JobThumbnails.h"

#include <algorithm>

namespace shrinkwell {

JobThumbnails::JobThumbnails(ThumbnailSource* provider, std::function<void()> arrived)
    : provider_(provider), arrived_(std::move(arrived)) {}

JobThumbnails::~JobThumbnails() {
    *self_ = nullptr;
    if (provider_)
        for (const auto& waiting : waiting_) provider_->cancel(waiting.ticket);
}

QImage JobThumbnails::image(const MediaSource& source, int side, std::uint64_t state) {
    if (!provider_) return {};
    const QString key = QString::fromStdString(source.itemKey()) + QLatin1Char('@') + QString::number(side);
    if (const QImage* kept = images_.object(key)) return *kept;
    QImage cached = provider_->cached(source, side);
    if (!cached.isNull()) {
        images_.insert(key, new QImage(cached));
        return cached;
    }
    // Marked with the job's state: two rows of one item in different states do not undo each other's mark.
    const QString mark = key + QLatin1Char('#') + QString::number(state);
    if (unavailable_.contains(mark)) return {};
    if (std::any_of(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.key == key; })) return {};
    // A fast scroll through a long list asks for many rows it passes: those asked first matter least.
    if (waiting_.size() >= mostWaiting) {
        const Waiting oldest = waiting_.front();
        waiting_.pop_front();
        provider_->cancel(oldest.ticket);
    }
    std::weak_ptr<JobThumbnails*> self = self_;
    const std::uint64_t serial = ++serial_;
    waiting_.push_back({key, serial});
    const auto ticket = provider_->request(source, side, [self, key, serial, mark](QImage image) {
        if (const auto owner = self.lock(); owner && *owner) (*owner)->answered(key, serial, mark, std::move(image));
    });
    for (auto& waiting : waiting_)
        if (waiting.serial == serial) waiting.ticket = ticket;
    return images_.contains(key) ? *images_.object(key) : QImage();
}

void JobThumbnails::answered(const QString& key, std::uint64_t serial, const QString& mark, QImage image) {
    const auto found = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.serial == serial; });
    if (found == waiting_.end()) return; // given up: asked again when its row shows
    waiting_.erase(found);
    if (image.isNull()) {
        unavailable_.insert(mark);
        return;
    }
    images_.insert(key, new QImage(std::move(image)));
    if (arrived_) arrived_();
}

} // namespace shrinkwell
