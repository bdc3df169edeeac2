#pragma once
// A player's sound through the system's audio device. The player's decoding thread writes samples
// into a ring; the device pulls them on an audio thread of its own, which keeps an event loop as the
// device needs. Its methods match the player core's audio output one for one, so the shell binds the
// two with a thin adapter (the UI does not see the media layer).
#include <QIODevice>
#include <QMutex>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace shrinkwell {

// Interleaved float frames between one writer and the device that reads them; bounded, never blocks.
class AudioRing : public QIODevice {
    Q_OBJECT

public:
    AudioRing(int channels, std::size_t capacityFrames);

    // Takes up to `frames` frames and returns how many fit.
    std::size_t push(const float* samples, std::size_t frames);
    void clear();
    std::size_t queuedFrames() const;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const std::size_t frameBytes_;
    mutable QMutex mutex_;
    std::vector<char> buffer_;
    std::size_t head_ = 0, size_ = 0; // in bytes
};

class SinkAudioOutput {
public:
    SinkAudioOutput();
    ~SinkAudioOutput();
    SinkAudioOutput(const SinkAudioOutput&) = delete;
    SinkAudioOutput& operator=(const SinkAudioOutput&) = delete;

    // Any thread, once: false when the system has no output device or it refuses the format.
    bool open(int sampleRate, int channels);
    // The decoding thread: queues up to `frames` frames, returns how many were taken.
    std::size_t write(const float* samples, std::size_t frames);
    // Frames played since open() or the last reset(); absent before open() succeeded. Any thread.
    std::optional<std::int64_t> playedFrames() const;
    // Drops what is queued and restarts the count. Any thread but the audio thread.
    void reset();

private:
    class Device;
    std::unique_ptr<Device> device_;
};

} // namespace shrinkwell
