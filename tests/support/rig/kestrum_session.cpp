/*
 * Runs the kestrum binary in a temporary home and follows it from outside through its output,
 * preferences file and instance lock. The session writes the preferences first, and each start
 * builds a fresh environment and hands back a process that the session owns. Output arrives
 * through the test's event loop: readOutput drains it into the raw buffers and cuts the error
 * stream into log lines, which the log queries search. At the end the session stops its processes,
 * then kills whichever one still holds the lock.
 */
#include "support/rig/kestrum_session.h"

#include "host/runner/single_instance.h"
#include "support/qt_wait.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLockFile>
#include <QRegularExpression>
#include <QSettings>

#include <csignal>
#include <unistd.h>
#include <cstdio>

namespace kestrum::test {

KestrumProcess::KestrumProcess(const QString& binary, const QStringList& arguments,
                               const QProcessEnvironment& environment, const QString& workingDirectory)
{
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(workingDirectory);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] { readOutput(); });
    QObject::connect(&process_, &QProcess::readyReadStandardError, &process_, [this] { readOutput(); });
    process_.start(binary, arguments);
    // Kept here because QProcess reports 0 once the program has exited.
    pid_ = process_.processId();
}

// Kills without asking first; a run that should end in an orderly way needs stop() before this.
KestrumProcess::~KestrumProcess()
{
    if (running()) {
        process_.kill();
        process_.waitForFinished(5000);
    }
    readOutput();
}

bool KestrumProcess::waitFinished(int timeoutMs)
{
    const bool finished = waitUntil([this] { return !running(); }, timeoutMs);
    // Takes what was written just before the exit, so the log is complete up to its last newline.
    readOutput();
    return finished;
}

int KestrumProcess::exitCode() const
{
    // A run ended by a signal counts as a crash exit and gives -1 too.
    if (running() || process_.exitStatus() != QProcess::NormalExit)
        return -1;
    return process_.exitCode();
}

void KestrumProcess::stop()
{
    if (!running())
        return;
    process_.terminate();
    if (!waitFinished(10000)) {
        process_.kill();
        waitFinished(10000);
    }
}

QByteArray KestrumProcess::standardOutput()
{
    readOutput();
    return output_;
}

QByteArray KestrumProcess::standardError()
{
    readOutput();
    return errors_;
}

// An unfinished line stays in pending_ until its newline comes: "0.5|rea" followed by "dy\n" gives
// one log line, "ready" at 0.5. Without that newline it appears in standardError() but not in the
// log.
void KestrumProcess::readOutput()
{
    output_ += process_.readAllStandardOutput();
    const QByteArray errors = process_.readAllStandardError();
    errors_ += errors;
    pending_ += errors;
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
        std::fprintf(stderr, "kestrum[%lld]: %s\n", pid_, qPrintable(line));
        // "seconds|message" from the message pattern; anything else is the message alone.
        const qsizetype bar = line.indexOf('|');
        bool timed = false;
        // "1.250|ready" gives 1.25 and "ready"; "a|b" has no number before the bar, so it is kept
        // whole with time -1.
        const double at = bar > 0 ? line.left(bar).trimmed().toDouble(&timed) : 0;
        log_.push_back(timed ? LogLine{at, line.mid(bar + 1)} : LogLine{-1, line});
    }
}

std::vector<LogLine> KestrumProcess::log()
{
    readOutput();
    return {log_.begin() + qsizetype(firstLine_), log_.end()};
}

bool KestrumProcess::logged(const QString& text)
{
    for (const LogLine& line : log()) {
        if (line.text.contains(text))
            return true;
    }
    return false;
}

std::optional<LogLine> KestrumProcess::waitForLine(const QString& text, int timeoutMs)
{
    std::optional<LogLine> found;
    // The waiting runs the event loop, which is what brings new output in; found stays empty on
    // timeout.
    waitUntil(
        [&] {
            for (const LogLine& line : log()) {
                if (line.text.contains(text)) {
                    found = line;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

QString KestrumProcess::captured(const QString& pattern)
{
    const QRegularExpression re(pattern);
    for (const LogLine& line : log()) {
        const QRegularExpressionMatch match = re.match(line.text);
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

void KestrumProcess::forgetLog()
{
    readOutput();
    // Nothing is erased, only skipped by log() and the queries built on it; standardError() still
    // returns everything.
    firstLine_ = log_.size();
}

KestrumSession::KestrumSession(QString binary)
    : binary_(binary.isEmpty() ? qEnvironmentVariable("KESTRUM_BINARY_DIR") + "/bin/kestrum" : std::move(binary))
{
    const QString root = home();
    for (const char* dir : {".config/Kestrum", ".local/share", ".cache", ".runtime", "Pictures", "tmp"})
        QDir(root).mkpath(QString::fromLatin1(dir));
    // A runtime folder must be accessible to its owner alone.
    QFile::setPermissions(root + "/.runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSettings prefs(preferencesFile(), QSettings::IniFormat);
    prefs.setValue("active_tab", "capture");
    prefs.setValue("followSystemLocale", false);
    prefs.setValue("languageCode", "en");
    prefs.setValue("countryCode", "US");
    prefs.setValue("themeMode", "light");
}

// The members are still alive here, so the home folder and its lock file can be read after the
// processes have stopped.
KestrumSession::~KestrumSession()
{
    for (auto& process : processes_)
        process->stop();
    // Whatever instance is left (one started in the background) ends here.
    if (const qint64 pid = instancePid(); pid > 0)
        ::kill(pid_t(pid), SIGKILL);
}

QProcessEnvironment KestrumSession::environment() const
{
    const QString root = home();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root);
    env.insert("XDG_CONFIG_HOME", root + "/.config");
    env.insert("XDG_DATA_HOME", root + "/.local/share");
    env.insert("XDG_CACHE_HOME", root + "/.cache");
    env.insert("XDG_RUNTIME_DIR", root + "/.runtime");
    // Recordings in progress stay apart from other sessions' (and other tests').
    env.insert("TMPDIR", root + "/tmp");
    // Every log line carries the time it was written.
    env.insert("QT_MESSAGE_PATTERN", "%{time process}|%{message}");
    // The test's own choice of Qt platform is not passed on to the run.
    env.remove("QT_QPA_PLATFORM");
    // The Wayland socket lies in the session's runtime folder, which the run
    // no longer shares.
    const QString wayland = env.value("WAYLAND_DISPLAY");
    // With the runtime folder /run/user/1000, "wayland-1" becomes "/run/user/1000/wayland-1"; an
    // absolute path is left as it is.
    if (!wayland.isEmpty() && !wayland.startsWith(QLatin1Char('/')))
        env.insert("WAYLAND_DISPLAY", qEnvironmentVariable("XDG_RUNTIME_DIR") + "/" + wayland);
    // So does the Wayland rig's sound server (pipewire-pulse).
    const QString pulse = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pulse/native";
    if (!wayland.isEmpty() && !env.contains("PULSE_SERVER") && QFileInfo(pulse).exists())
        env.insert("PULSE_SERVER", "unix:" + pulse);
    env.remove("QT_SCALE_FACTOR");
    // Removals come before settings, so a variable named in both ends up set, and set_ also
    // overrides the values above.
    for (const QString& name : removed_)
        env.remove(name);
    env.insert(set_);
    return env;
}

QString KestrumSession::recordingTempFolder() const
{
    // Follows a TMPDIR set through setVariable, as environment() does; user id 1000 gives a folder
    // named "kestrum-1000".
    const QString base = set_.contains("TMPDIR") ? set_.value("TMPDIR") : home() + "/tmp";
    return base + "/kestrum-" + QString::number(::geteuid());
}

QString KestrumSession::preferencesFile() const
{
    return home() + "/.config/Kestrum/Kestrum.conf";
}

void KestrumSession::setPreference(const QString& key, const QVariant& value)
{
    // The temporary QSettings writes its change to the file when it is destroyed, at the end of
    // this statement.
    QSettings(preferencesFile(), QSettings::IniFormat).setValue(key, value);
}

QVariant KestrumSession::preference(const QString& key) const
{
    // A new object for each read picks up what the running binary has stored meanwhile; a missing
    // key gives an invalid QVariant.
    return QSettings(preferencesFile(), QSettings::IniFormat).value(key);
}

KestrumProcess& KestrumSession::start(const QStringList& arguments)
{
    // Held by pointer, so references returned earlier stay valid when the vector grows.
    processes_.push_back(std::make_unique<KestrumProcess>(binary_, arguments, environment(), home()));
    return *processes_.back();
}

namespace {

// The display the instance is keyed on: the Wayland socket's name in a
// Wayland session, else the X display.
QString sessionDisplay()
{
    // The file name alone gives the same key whether the variable holds "wayland-1" or a full path
    // to it.
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        return QFileInfo(qEnvironmentVariable("WAYLAND_DISPLAY")).fileName();
    return qEnvironmentVariable("DISPLAY");
}

}  // namespace

QString KestrumSession::lockFile() const
{
    // Uses the same folder that environment() passes as XDG_RUNTIME_DIR.
    return host::InstancePaths::forDisplay(home() + "/.runtime", sessionDisplay()).lockFile;
}

QString KestrumSession::socketFile() const
{
    return host::InstancePaths::forDisplay(home() + "/.runtime", sessionDisplay()).socket;
}

qint64 KestrumSession::instancePid() const
{
    // Only read, never locked, so this object does not take the lock from the instance or remove
    // its file.
    QLockFile lock(lockFile());
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application))
        return 0;
    // Signal 0 delivers nothing and only tests that the process exists, so a lock file left by a
    // dead instance gives 0.
    return ::kill(pid_t(pid), 0) == 0 ? pid : 0;
}

}  // namespace kestrum::test
