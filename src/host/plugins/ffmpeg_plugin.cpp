#include "host/plugins/ffmpeg_plugin.h"

#include <QSettings>

#include <cstdio>

namespace kestrum::host {

using channel::MethodCall;
using channel::MethodResult;
using channel::Value;
namespace contract = contracts::ffmpeg;

namespace {

// How long the host waits at exit for a terminated ffmpeg to write its file's end.
constexpr int kExitGraceMs = 3000;

}  // namespace

FFmpegPlugin::FFmpegPlugin(QObject* parent) : channel::Plugin(parent) {}

FFmpegPlugin::~FFmpegPlugin()
{
    for (QProcess* process : findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        process->waitForFinished(kExitGraceMs);
    }
}

void FFmpegPlugin::registerWith(channel::PluginRegistrar& registrar)
{
    registrar.addMethodCallDelegate(std::make_unique<FFmpegPlugin>(),
                                    channel::MethodChannel(QString::fromLatin1(kChannel), registrar.messenger()));
}

QString FFmpegPlugin::executablePath()
{
    return QSettings().value(QString::fromLatin1(kExecutableSetting), QString::fromLatin1(kDefaultExecutable)).toString();
}

QStringList FFmpegPlugin::splitCommand(const QString& command)
{
    return command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void FFmpegPlugin::handle(const MethodCall& call, MethodResult result)
{
    if (call.method == contract::method::initialize)
        result.success(true);
    else if (call.method == contract::method::executeFFmpeg)
        result.success(executeFFmpeg(call.arguments));
    else if (call.method == contract::method::cancelFFmpeg)
        result.success(cancelFFmpeg());
    else
        result.notImplemented();
}

bool FFmpegPlugin::executeFFmpeg(const Value& arguments)
{
    if (isRecording_)
        return false;
    const auto request = contract::ExecuteRequest::fromArguments(arguments);
    if (!request)
        return false;

    // No shell: the pieces are handed to the program as they are.
    auto* process = new QProcess(this);
    process->setProgram(executablePath());
    process->setArguments(splitCommand(request->command));
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    if (process_)
        releaseWhenFinished(process_);
    process_ = process;
    process->start();
    // Only waits for exec to succeed or fail, not for the program to run.
    if (!process->waitForStarted()) {
        std::printf("Failed to start FFmpeg: %s\n", qPrintable(process->errorString()));
        std::fflush(stdout);
        process_ = nullptr;
        process->deleteLater();
        isRecording_ = false;
        return false;
    }
    // Reaped by QProcess as soon as it exits, so no zombie stays behind.
    isRecording_ = true;
    return true;
}

bool FFmpegPlugin::cancelFFmpeg()
{
    if (!process_ || !isRecording_)
        return false;
    QProcess* process = process_;
    process_ = nullptr;
    isRecording_ = false;
    // Signals and returns; the child finishes on its own time.
    process->terminate();
    releaseWhenFinished(process);
    return true;
}

void FFmpegPlugin::releaseWhenFinished(QProcess* process)
{
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

}  // namespace kestrum::host
