#pragma once
// The pictures of a job table's rows: the provider's cached one when it has it, else one request
// per picture, the oldest given up when too many wait, and a repaint when an answer comes. A
// picture that cannot be made is asked for again only once its job's state changed (the file was
// still being read or written, its copy did not exist yet), never in a loop.
#include "ui/kit/ThumbnailSource.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace shrinkwell {

class JobThumbnails {
public:
    // `arrived` runs on the main thread after a picture came.
    JobThumbnails(ThumbnailSource* provider, std::function<void()> arrived);
    ~JobThumbnails();
    JobThumbnails(const JobThumbnails&) = delete;
    JobThumbnails& operator=(const JobThumbnails&) = delete;

    // The picture for `source` at `side`, or null while it is on its way or cannot be had in the
    // job's `state` (EncodeJob::pictureState).
    QImage image(const MediaSource& source, int side, std::uint64_t state);

private:
    void answered(const QString& key, std::uint64_t serial, const QString& mark, QImage image);

    ThumbnailSource* provider_;
    std::function<void()> arrived_;
    QCache<QString, QImage> images_{256};
    QSet<QString> unavailable_; // pictures with the job's state in which they could not be had
    struct Waiting {
        QString key;
        std::uint64_t serial = 0; // ours: a provider may answer before its ticket is known
        ThumbnailSource::Ticket ticket = 0;
    };
    std::uint64_t serial_ = 0;
    std::deque<Waiting> waiting_; // oldest first
    std::shared_ptr<JobThumbnails*> self_ = std::make_shared<JobThumbnails*>(this);
    static constexpr std::size_t mostWaiting = 64;
};

} // namespace shrinkwell
