#pragma once

#include "channel/contracts/ffmpeg_contract.h"
#include "channel/plugin_registry.h"

#include <QPointer>
#include <QProcess>

namespace kestrum::host {

// Answers "com.kestrum.ffmpeg/methods": starts one ffmpeg process with the
// arguments it is sent and stops it again. The process is not supervised:
// its output goes to the host's own streams and its exit changes nothing
// here, so one that ended on its own still counts as running until
// "cancelFFmpeg".
class FFmpegPlugin : public channel::Plugin {
    Q_OBJECT
public:
    static constexpr const char* kChannel = contracts::ffmpeg::kChannel.data();
    // The preference naming the executable, and its default.
    static constexpr const char* kExecutableSetting = "ffmpeg_executable_path";
    static constexpr const char* kDefaultExecutable = "/usr/local/bin/ffmpeg";

    explicit FFmpegPlugin(QObject* parent = nullptr);
    // Asks a still running child to finish its file before the host goes away.
    ~FFmpegPlugin() override;

    static void registerWith(channel::PluginRegistrar& registrar);
    // The executable every start uses.
    static QString executablePath();
    // The arguments of a command text: split at every space, empty pieces
    // dropped. There is no quoting.
    static QStringList splitCommand(const QString& command);

    void handle(const channel::MethodCall& call, channel::MethodResult result) override;

    bool isRecording() const { return isRecording_; }

private:
    bool executeFFmpeg(const channel::Value& arguments);
    bool cancelFFmpeg();
    // Lets the process object live until its child has been reaped.
    static void releaseWhenFinished(QProcess* process);

    QPointer<QProcess> process_;
    bool isRecording_ = false;
};

}  // namespace kestrum::host
