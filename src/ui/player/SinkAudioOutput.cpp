/*
 * Plays float samples by letting a QAudioSink pull them from a bounded ring. The writer pushes
 * into the ring under its mutex, and the sink reads it on a dedicated thread, where the sink is
 * also created, restarted and destroyed through blocking calls. A timer on that thread copies the
 * sink's clock into an atomic, from which the played frame count is worked out. open() must
 * succeed before samples are taken; until then write() takes none and reset() does nothing.
 */
#include "ui/player/SinkAudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <cstring>

namespace shrinkwell {

AudioRing::AudioRing(int channels, std::size_t capacityFrames)
    : frameBytes_(sizeof(float) * std::size_t(channels)), buffer_(capacityFrames * frameBytes_) {
    // Unbuffered: a read-ahead buffer would drain the ring, and a reset could not drop what it holds.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

// A full ring takes 0 frames and a nearly full one takes a part; the caller keeps the rest and
// offers it again.
std::size_t AudioRing::push(const float* samples, std::size_t frames) {
    QMutexLocker lock(&mutex_);
    const std::size_t taken = std::min(frames, (buffer_.size() - size_) / frameBytes_);
    const char* from = reinterpret_cast<const char*>(samples);
    for (std::size_t byte = 0, bytes = taken * frameBytes_; byte < bytes;) {
        // The free space may wrap round the end, so the copy takes up to two passes. With 8-byte
        // frames, a 32-byte buffer, head 24 and nothing queued, two frames go to bytes 24 to 31
        // and then to 0 to 7.
        const std::size_t tail = (head_ + size_) % buffer_.size();
        const std::size_t chunk = std::min(bytes - byte, buffer_.size() - tail);
        std::memcpy(buffer_.data() + tail, from + byte, chunk);
        size_ += chunk;
        byte += chunk;
    }
    return taken;
}

void AudioRing::clear() {
    QMutexLocker lock(&mutex_);
    head_ = size_ = 0;
}

std::size_t AudioRing::queuedFrames() const {
    QMutexLocker lock(&mutex_);
    return size_ / frameBytes_;
}

qint64 AudioRing::bytesAvailable() const {
    QMutexLocker lock(&mutex_);
    // The base class adds what it holds itself, as QIODevice asks of overrides.
    return qint64(size_) + QIODevice::bytesAvailable();
}

qint64 AudioRing::readData(char* data, qint64 maxSize) {
    QMutexLocker lock(&mutex_);
    // Whole frames only, so channels never swap when the device asks for an odd amount.
    std::size_t wanted = std::min(std::size_t(maxSize), size_) / frameBytes_ * frameBytes_;
    // With 8-byte frames and plenty queued, a request for 1003 bytes is cut to 125 frames, which
    // is 1000 bytes.
    for (std::size_t done = 0; done < wanted;) {
        const std::size_t chunk = std::min(wanted - done, buffer_.size() - head_);
        std::memcpy(data + done, buffer_.data() + head_, chunk);
        head_ = (head_ + chunk) % buffer_.size();
        size_ -= chunk;
        done += chunk;
    }
    // An empty ring gives 0, not -1, so running dry is not reported as a read error.
    return qint64(wanted);
}

// Lives on the audio thread with the sink; the other threads reach it through blocking calls and atomics.
class SinkAudioOutput::Device {
public:
    ~Device() { close(); }

    // Back to the state before open(): no sink, no thread, nothing taken.
    void close() {
        // The thread starts only after the format was accepted, so when it is not running there is
        // nothing to undo.
        if (!thread_.isRunning())
            return;
        // The sink must end on the thread it lives on, and before the ring it pulls from.
        QMetaObject::invokeMethod(context_, [this] { sink_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
        // The thread has finished by now, so its object may be deleted from here; the timer, as a
        // child, goes with it.
        delete context_;
        context_ = nullptr;
        ring_.reset();
    }

    bool open(int sampleRate, int channels) {
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (output.isNull())
            return false;
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Float);
        if (!output.isFormatSupported(format))
            return false;
        sampleRate_ = sampleRate;
        // Half a second of sound ahead of the device: enough against hiccups, small enough for seeks.
        ring_ = std::make_unique<AudioRing>(channels, std::size_t(sampleRate / 2));
        thread_.setObjectName("audio output");
        context_ = new QObject;
        // Calls queued to this object run on the audio thread from here on, which is how the sink
        // gets made there.
        context_->moveToThread(&thread_);
        thread_.start();
        bool started = false;
        // Blocking is what lets the lambda capture locals by reference and makes its result ready
        // on the next line.
        QMetaObject::invokeMethod(
            context_, [&] { started = startSink(output, format); }, Qt::BlockingQueuedConnection);
        if (!started)
            close();
        return started;
    }

    std::size_t write(const float* samples, std::size_t frames) { return ring_ ? ring_->push(samples, frames) : 0; }

    std::optional<std::int64_t> playedFrames() const {
        if (!ring_)
            return std::nullopt;
        // Multiplies before dividing to keep fractions of a second: 500,000 microseconds at 48,000
        // Hz give 24,000 frames, while dividing first would give 0.
        return playedMicroseconds_.load() * sampleRate_ / 1'000'000;
    }

    void reset() {
        if (!ring_)
            return;
        // The steps run as one task on the audio thread, so the timer cannot store an old count
        // between them. Called from the audio thread itself, the blocking call would deadlock.
        QMetaObject::invokeMethod(
            context_,
            [this] {
                sink_->stop();
                // Cleared while the sink is stopped, so no old samples are pulled after the
                // restart.
                ring_->clear();
                playedMicroseconds_ = 0;
                // Starting again also restarts the sink's own processed time, which matches the
                // zero stored above.
                sink_->start(ring_.get());
            },
            Qt::BlockingQueuedConnection);
    }

private:
    bool startSink(const QAudioDevice& output, const QAudioFormat& format) {
        sink_ = std::make_unique<QAudioSink>(output, format);
        sink_->start(ring_.get());
        // start() returns nothing in pull mode, so a failure shows only in the error state.
        if (sink_->error() != QAudio::NoError)
            return false;
        // The played count is read from other threads; the sink answers only on its own.
        auto* clock = new QTimer(context_);
        // The published count may trail the sink by about 5 ms, which is 240 frames at 48,000 Hz.
        clock->setInterval(5);
        QObject::connect(clock, &QTimer::timeout, context_, [this] { playedMicroseconds_ = sink_->processedUSecs(); });
        clock->start();
        return true;
    }

    QThread thread_;
    QObject* context_ = nullptr;
    std::unique_ptr<AudioRing> ring_;
    std::unique_ptr<QAudioSink> sink_;
    std::int64_t sampleRate_ = 48000;
    std::atomic<std::int64_t> playedMicroseconds_ = 0;
};

SinkAudioOutput::SinkAudioOutput() : device_(std::make_unique<Device>()) {}
SinkAudioOutput::~SinkAudioOutput() = default;

bool SinkAudioOutput::open(int sampleRate, int channels) {
    return device_->open(sampleRate, channels);
}

std::size_t SinkAudioOutput::write(const float* samples, std::size_t frames) {
    return device_->write(samples, frames);
}

std::optional<std::int64_t> SinkAudioOutput::playedFrames() const {
    return device_->playedFrames();
}

void SinkAudioOutput::reset() {
    device_->reset();
}

} // namespace shrinkwell
