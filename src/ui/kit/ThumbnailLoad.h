#pragma once
// One thumbnail load at a time for a view: a new load cancels the previous one, and a generation
// number drops any answer that comes back for a load that is no longer current.
#include "ui/kit/ThumbnailSource.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace shrinkwell {

class ThumbnailLoad {
public:
    explicit ThumbnailLoad(ThumbnailSource* provider) : provider_(provider) {}
    ~ThumbnailLoad() { cancel(); }
    ThumbnailLoad(const ThumbnailLoad&) = delete;
    ThumbnailLoad& operator=(const ThumbnailLoad&) = delete;

    ThumbnailSource* provider() const { return provider_; }
    // The first image the cache holds for `source` at one of `sides`, in that order, or a null image.
    QImage firstCached(const MediaSource& source, std::initializer_list<int> sides) const;
    // Cancels the running load and asks for a new one; `shown` gets the answer while the load is
    // current and the owner is alive.
    void start(const MediaSource& source, int side, QObject* owner, std::function<void(QImage)> shown);
    void cancel();

private:
    ThumbnailSource* provider_;
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
    ThumbnailSource::Ticket ticket_ = 0;
    bool running_ = false;
};

} // namespace shrinkwell
