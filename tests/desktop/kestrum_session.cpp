/*
 * Gives a kestrum process a throwaway home and keeps track of what runs in it. The constructor
 * lays out the folders and preferences, environment() points HOME and the XDG variables at them,
 * and start() launches the binary with that environment. The lock and socket paths are worked out
 * from the same runtime folder and DISPLAY, which is how instancePid() finds an instance that
 * start() did not launch itself. The destructor relies on that to end leftovers before the home is
 * removed.
 */
#include "kestrum_session.h"

#include "host/runner/single_instance.h"
#include "support/qt_wait.h"

#include <QDir>
#include <QLockFile>
#include <QSettings>

#include <csignal>

namespace kestrum::test {

KestrumSession::KestrumSession(QString binary)
    : binary_(binary.isEmpty() ? qEnvironmentVariable("KESTRUM_BINARY_DIR") + "/bin/kestrum" : std::move(binary))
{
    const QString root = home();
    for (const char* dir : {".config/Kestrum", ".local/share", ".cache", ".runtime", "Pictures"})
        QDir(root).mkpath(QString::fromLatin1(dir));
    // The XDG rules want the runtime folder to be accessible to its owner alone.
    QFile::setPermissions(root + "/.runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The values reach the disk when this object is destroyed at the end of the constructor, hence
    // before start() can be called.
    QSettings prefs(root + "/.config/Kestrum/Kestrum.conf", QSettings::IniFormat);
    prefs.setValue("active_tab", "capture");
    prefs.setValue("followSystemLocale", false);
    prefs.setValue("languageCode", "en");
    prefs.setValue("countryCode", "US");
    prefs.setValue("themeMode", "light");
}

// Members are destroyed after this body, in reverse order: the processes first, then the temporary
// home. Waiting up to 5 seconds for each killed process keeps it from still using the folder as it
// is deleted.
KestrumSession::~KestrumSession()
{
    // Whatever instance is left (also one started in the background) ends here.
    if (const qint64 pid = instancePid(); pid > 0)
        ::kill(pid_t(pid), SIGKILL);
    for (auto& process : processes_) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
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
    // The rest of the caller's environment, DISPLAY included, is passed on. These two are dropped
    // because an inherited value would force a platform plugin or a scale on the program.
    env.remove("QT_QPA_PLATFORM");
    env.remove("QT_SCALE_FACTOR");
    return env;
}

QProcess& KestrumSession::start(const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->setWorkingDirectory(home());
    process->start(binary_, arguments);
    // The vector owns the process through a pointer, so the returned reference stays valid when
    // later starts make the vector grow.
    processes_.push_back(std::move(process));
    return *processes_.back();
}

// Waits on a process that start() has already launched. A crash also counts as finished;
// exitCodeOf() tells the two apart.
bool KestrumSession::run(QProcess& process, int timeoutMs)
{
    return waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
}

QString KestrumSession::lockFile() const
{
    return host::InstancePaths::forDisplay(home() + "/.runtime", qEnvironmentVariable("DISPLAY")).lockFile;
}

QString KestrumSession::socketFile() const
{
    return host::InstancePaths::forDisplay(home() + "/.runtime", qEnvironmentVariable("DISPLAY")).socket;
}

// Reads the owner from the lock file without taking the lock. Signal 0 delivers nothing and just
// tests whether the process exists, so a lock left by a dead instance gives 0.
qint64 KestrumSession::instancePid() const
{
    QLockFile lock(lockFile());
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application))
        return 0;
    return ::kill(pid_t(pid), 0) == 0 ? pid : 0;
}

int exitCodeOf(const QProcess& process)
{
    if (process.state() != QProcess::NotRunning || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

}  // namespace kestrum::test
