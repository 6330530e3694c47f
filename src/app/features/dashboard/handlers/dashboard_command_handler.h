#pragma once

#include "channel/method_channel.h"

#include <QObject>
#include <QPointer>

namespace kestrum::app {

class DashboardScreen;

// Answers the host's command channel (its contract: channel/contracts/
// commands_contract.h): what the command line asks for is carried out by the
// dashboard with the same flows as its own buttons.
class DashboardCommandHandler : public QObject {
    Q_OBJECT
public:
    // Takes over the channel on messenger for screen.
    explicit DashboardCommandHandler(DashboardScreen* screen,
                                     channel::Messenger& messenger = channel::Messenger::instance(),
                                     QObject* parent = nullptr);

private:
    channel::MethodChannel channel_;
};

}  // namespace kestrum::app
