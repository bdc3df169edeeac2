/*
 * Checks the ring that buffers sound between the player and the audio device, and the output's
 * behaviour on a machine without a device. Samples are pushed in frames but read in bytes, as a
 * device asks for them, and the ring has to keep their order and never split a frame. Rising
 * sample values make a lost, repeated or swapped sample visible.
 */
#include "ui/player/SinkAudioOutput.h"
#include "ui/support/QtTestMain.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <numeric>

using namespace shrinkwell;

namespace {

// Makes stereo samples that count up from start, so frame n holds start + 2n on the left and start
// + 2n + 1 on the right.
std::vector<float> ramp(std::size_t frames, float start) {
    std::vector<float> samples(frames * 2);
    std::iota(samples.begin(), samples.end(), start);
    return samples;
}

// Returns what the ring really gave: the buffer is cut down from the size asked for, so a short
// read shows as a short vector.
std::vector<float> read(AudioRing& ring, qint64 bytes) {
    std::vector<float> samples(std::size_t(bytes) / sizeof(float));
    qint64 got = ring.read(reinterpret_cast<char*>(samples.data()), bytes);
    samples.resize(std::size_t(got) / sizeof(float));
    return samples;
}

} // namespace

class SinkAudioOutputTest : public QObject {
    Q_OBJECT

private slots:
    // A full ring takes what fits and the player offers the rest again later.
    void ringTakesWhatFitsAndKeepsOrderAcrossTheWrap() {
        AudioRing ring(2, 4);
        auto first = ramp(3, 0);
        QCOMPARE(ring.push(first.data(), 3), std::size_t(3));
        // Takes two of the three queued frames and leaves 4 and 5 behind, so the next push has to
        // run past the end of the four-frame buffer.
        QCOMPARE(read(ring, 2 * 2 * sizeof(float)), (std::vector<float>{0, 1, 2, 3}));
        auto second = ramp(5, 100);
        QCOMPARE(ring.push(second.data(), 5), std::size_t(3)); // 1 queued + 3 new = capacity
        QCOMPARE(ring.queuedFrames(), std::size_t(4));
        QCOMPARE(read(ring, 1024), (std::vector<float>{4, 5, 100, 101, 102, 103, 104, 105}));
        QCOMPARE(ring.queuedFrames(), std::size_t(0));
    }

    // A device asking for part of a frame gets none of it, so left and right never swap.
    void ringHandsOutWholeFramesOnly() {
        AudioRing ring(2, 4);
        auto samples = ramp(2, 0);
        ring.push(samples.data(), 2);
        // Three floats are one and a half stereo frames; the ring gives one frame and keeps the
        // second, which clear() then discards.
        QCOMPARE(read(ring, 3 * sizeof(float)), (std::vector<float>{0, 1}));
        ring.clear();
        QCOMPARE(ring.bytesAvailable(), qint64(0));
    }

    void withoutADeviceNothingOpensAndNothingIsTaken() {
        if (!QMediaDevices::defaultAudioOutput().isNull())
            QSKIP("This machine has an audio device.");
        SinkAudioOutput output;
        QVERIFY(!output.open(48000, 2));
        auto samples = ramp(16, 0);
        // Taking nothing is reported as 0 frames, and the played position has no value rather than
        // 0, which would read as a device that has just started.
        QCOMPARE(output.write(samples.data(), 16), std::size_t(0));
        QCOMPARE(output.playedFrames(), std::nullopt);
    }
};

SHRINKWELL_QTEST_MAIN(SinkAudioOutputTest)
#include "SinkAudioOutputTest.moc"
