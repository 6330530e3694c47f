#include "host/capture/recording/encoder_calibration.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace kestrum::host {

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

AvFramePtr blankFrame(QSize size)
{
    AvFramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

// Something like a desktop when there is no picture to time on: flat areas,
// edges and fine detail.
AvFramePtr madeUpPicture(QSize size)
{
    AvFramePtr frame = blankFrame(size);
    if (!frame)
        return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? size.width() / 2 : size.width();
        const int h = plane ? size.height() / 2 : size.height();
        for (int y = 0; y < h; ++y) {
            uint8_t* row = frame->data[plane] + ptrdiff_t(y) * frame->linesize[plane];
            for (int x = 0; x < w; ++x)
                row[x] = plane ? uint8_t(128 + ((x / 64 + y / 48) % 5) * 8)
                               : uint8_t(((x / 8) % 7 == 0 || (y % 18) < 2) ? 40 : 200 + ((x * 31 + y * 17) % 50));
        }
    }
    return frame;
}

// The picture moved by step times a few pixels (a scroll), with a band of
// it inverted where it moves to (new content, as a window being typed into).
AvFramePtr movedCopy(const AVFrame& source, QSize size, int step)
{
    AvFramePtr frame = blankFrame(size);
    if (!frame)
        return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
        const int shrink = plane ? 1 : 0;
        const int w = size.width() >> shrink;
        const int h = size.height() >> shrink;
        const int dy = (step * 6) >> shrink;
        const int dx = (step * 4) >> shrink;
        const int bandTop = (h * step / 5) % std::max(1, h);
        const int bandBottom = std::min(h, bandTop + (64 >> shrink));
        for (int y = 0; y < h; ++y) {
            const uint8_t* from = source.data[plane] + ptrdiff_t((y + dy) % h) * source.linesize[plane];
            uint8_t* to = frame->data[plane] + ptrdiff_t(y) * frame->linesize[plane];
            const int split = dx % std::max(1, w);
            std::memcpy(to, from + split, size_t(w - split));
            std::memcpy(to + (w - split), from, size_t(split));
            if (!plane && y >= bandTop && y < bandBottom)
                for (int x = 0; x < w; ++x)
                    to[x] = uint8_t(255 - to[x]);
        }
    }
    return frame;
}

}  // namespace

SpeedChoice calibrateEncoder(QSize size, int frameRate, const VideoEncoderSettings& settings, const AVFrame* sample)
{
    const auto start = Clock::now();
    const QSize encoded = encodedSize(size);
    AvFramePtr madeUp;
    if (!sample || sample->width != encoded.width() || sample->height != encoded.height()
        || sample->format != AV_PIX_FMT_YUV420P) {
        madeUp = madeUpPicture(encoded);
        sample = madeUp.get();
    }
    // A key frame and three moved ones: enough to tell the speeds apart, few
    // enough to keep a 4K start short.
    std::vector<AvFramePtr> frames;
    for (int step = 1; step <= 3 && sample; ++step)
        if (AvFramePtr copy = movedCopy(*sample, encoded, step))
            frames.push_back(std::move(copy));
    const double frameTime = 1000.0 / std::max(frameRate, 1);
    const double budget = frameTime * kEncoderShareOfFrameTime;
    const int keyInterval = std::max(1, settings.keyFrameInterval);

    bool firstTry = true;
    const auto measure = [&](int speed) -> std::optional<SpeedTrial> {
        const auto began = Clock::now();
        auto encoder = VideoEncoder::openAt(size, frameRate, settings, speed);
        if (!encoder || !sample)
            return std::nullopt;
        const auto ignore = [](AVPacket*) {};
        AvFramePtr first(av_frame_clone(sample));
        first->pts = 0;
        auto t = Clock::now();
        encoder.value()->encode(first.get(), ignore);
        const double key = millisecondsSince(t);
        std::vector<double> others;
        for (size_t i = 0; i < frames.size(); ++i) {
            frames[i]->pts = int64_t(i + 1) * VideoEncoder::kTimeBase.den / std::max(frameRate, 1);
            t = Clock::now();
            encoder.value()->encode(frames[i].get(), ignore);
            others.push_back(millisecondsSince(t));
            // Far over: the rest would only make the start later.
            if (others.back() > budget * 1.5)
                break;
        }
        // The middle one: a moment when the shared machine was busy elsewhere
        // says little of this encoder's speed.
        const auto middle = [](std::vector<double> times) {
            std::sort(times.begin(), times.end());
            return times[times.size() / 2];
        };
        double perOther = others.empty() ? key : middle(others);
        // The first encoder a process opens at a size gets fresh memory from
        // the kernel for each new frame it keeps (at 4K several times the
        // frame's encoding): once it has its frames, a second look.
        if (firstTry && perOther > budget) {
            others.clear();
            for (size_t i = 0; i < 2 && i < frames.size(); ++i) {
                frames[i]->pts = (int64_t(frames.size()) + int64_t(i) + 1) * VideoEncoder::kTimeBase.den
                               / std::max(frameRate, 1);
                t = Clock::now();
                encoder.value()->encode(frames[i].get(), ignore);
                others.push_back(millisecondsSince(t));
            }
            perOther = middle(others);
        }
        firstTry = false;
        SpeedTrial trial;
        trial.millisecondsPerFrame = (key + perOther * (keyInterval - 1)) / keyInterval;
        trial.cost = millisecondsSince(began);
        return trial;
    };
    // Going slower stops after some 100 ms of tries: it only buys file size.
    SpeedChoice choice = calibrateSpeed(measure, budget, 100);
    // Making the copies counts too.
    choice.cost = millisecondsSince(start);
    return choice;
}

platform::Result<std::unique_ptr<VideoEncoder>> openVideoEncoder(QSize size, int frameRate,
                                                                 const VideoEncoderSettings& settings,
                                                                 const AVFrame* sample)
{
    int speed = 0;
    QString how;
    if (settings.preset.isEmpty()) {
        const SpeedChoice choice = calibrateEncoder(size, frameRate, settings, sample);
        speed = choice.speed;
        QStringList tries;
        for (const auto& [tried, milliseconds] : choice.tried)
            tries << QStringLiteral("%1 %2").arg(QLatin1String(encoderSpeeds()[size_t(tried)])).arg(milliseconds, 0, 'f', 1);
        how = choice.millisecondsPerFrame > 0
                ? QStringLiteral("calibrated: %1 ms a frame").arg(choice.millisecondsPerFrame, 0, 'f', 1)
                : QStringLiteral("calibrated: nothing slower keeps up");
        how += QStringLiteral("; %1 ms a frame at most; tried %2 in %3 ms")
                   .arg(choice.budget, 0, 'f', 1)
                   .arg(tries.join(QStringLiteral(", ")))
                   .arg(choice.cost, 0, 'f', 0);
    } else if (auto known = encoderSpeedIndex(settings.preset)) {
        speed = *known;
        how = QStringLiteral("as asked");
    } else {
        qWarning("Unknown x264 preset \"%s\"", qPrintable(settings.preset));
        return platform::Error{QStringLiteral("Unknown x264 preset %1").arg(settings.preset)};
    }
    auto encoder = VideoEncoder::openAt(size, frameRate, settings, speed);
    if (encoder) {
        const AVCodecContext* c = encoder.value()->context();
        qInfo("Video encoder: H.264 at %dx%d, preset \"%s\" (%s), %d threads", c->width, c->height,
              encoderSpeeds()[size_t(speed)], qPrintable(how), encoder.value()->threads());
    }
    return encoder;
}

}  // namespace kestrum::host
