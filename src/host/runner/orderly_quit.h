#pragma once

#include "channel/method_channel.h"

#include <QObject>

#include <chrono>

namespace kestrum::host {

// Every way the application quits (the quit command, the main window closed,
// the desktop ending the session, a termination signal) ends in
// QCoreApplication::quit(). This holds the first quit back while the UI module
// finishes a running recording the way its stop button does (the file saved
// where that would save it), then lets it through; without a recording that is
// one round trip. A quit that waits longer than kFinishLimit goes anyway: the
// host still closes the file, and the next start recovers it.
class OrderlyQuit : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kFinishLimit{10};

    explicit OrderlyQuit(channel::Messenger& messenger, QObject* parent = nullptr);
    ~OrderlyQuit() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> finishThenQuit();
    void quitNow();

    channel::MethodChannel channel_;
    bool finishing_ = false;
    bool released_ = false;
};

}  // namespace kestrum::host
