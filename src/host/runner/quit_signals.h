#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace kestrum::host {

// Termination requests from outside the application become a signal on the
// GUI thread: SIGTERM (the session ending at logout, kill, systemd), SIGINT
// (Ctrl+C in a terminal) and SIGHUP (the terminal gone). The handler only
// writes the signal's number into a pipe; a socket notifier reads it on the
// event loop, where the quit can finish a recording first.
//
// One at a time: the handlers are the process's. Destroying it puts the
// default actions back.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // False when the pipe or a handler could not be set up (logged).
    bool isActive() const { return notifier_ != nullptr; }

signals:
    void received(int signal);

private:
    void readPending();

    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kestrum::host
