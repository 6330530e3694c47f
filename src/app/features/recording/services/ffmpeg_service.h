#pragma once

#include "channel/contracts/ffmpeg_contract.h"
#include "channel/method_channel.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrum::app {

// Client of the host's ffmpeg channel. Creating it sends "initialize" and
// then looks for an ffmpeg executable, in the background; nobody waits for
// either, and neither ever throws or blocks.
class FFmpegService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannel = contracts::ffmpeg::kChannel.data();

    struct Options {
        // Checked in order; the first that exists is the ffmpeg path.
        QStringList candidates = defaultCandidates();
        // Run with the single argument "ffmpeg" when no candidate exists.
        QString whichProgram = QStringLiteral("which");
    };

    static QStringList defaultCandidates();

    // The shared instance, created (and started) on first use.
    static FFmpegService& instance();

    explicit FFmpegService(Options options, channel::Messenger& messenger = channel::Messenger::instance(),
                           QObject* parent = nullptr);

    bool isInitialized() const { return initialized_; }
    const std::optional<QString>& ffmpegPath() const { return ffmpegPath_; }
    // Whether the start-up (initialisation and search) has run to its end.
    bool isStartupFinished() const { return startupFinished_; }

signals:
    void startupFinished();

private:
    QCoro::Task<> initialize();
    QCoro::Task<> findFFmpegPath();

    Options options_;
    channel::MethodChannel channel_;
    bool initialized_ = false;
    std::optional<QString> ffmpegPath_;
    bool startupFinished_ = false;
};

}  // namespace kestrum::app
