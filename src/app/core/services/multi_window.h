#pragma once

#include "channel/method_channel.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <cstdint>

namespace kestrum::app {

class EngineView;

// Secondary windows: each is a top-level window running the UI module's entry
// with the arguments "multi_window", its identifier and a JSON object, like a
// separate engine. Windows talk by identifier (0 is the main window): every
// window may install one message handler, and any window may call another's.
// A message crosses as a channel call, encoded and decoded like one, so the
// windows share nothing in memory.
class MultiWindow : public QObject {
    Q_OBJECT
public:
    static constexpr int64_t kMainWindowId = 0;
    using Handler = channel::MethodChannel::CallHandler;

    static MultiWindow& instance();

    // Opens a frameless window that stays above the others and covers frame
    // (Qt's global coordinates); answers its identifier (1, 2, ...).
    int64_t createWindow(const QJsonObject& arguments, const QRect& frame);
    // The window, or nullptr when it was closed.
    QWidget* window(int64_t id) const;
    QList<int64_t> windowIds() const;
    void closeWindow(int64_t id);
    void closeAll();

    // An empty handler removes the window's handler.
    void setMethodHandler(int64_t windowId, Handler handler);
    // Calls method on the window with targetId.
    QCoro::Task<channel::MethodResponse> invokeMethod(int64_t targetId, QString method,
                                                      channel::Value arguments = {});

    // "com.kestrum.multi_window/3"
    static QString channelName(int64_t windowId);

signals:
    void windowClosed(int64_t id);

private:
    explicit MultiWindow(QObject* parent);

    int64_t nextId_ = 1;
    QHash<int64_t, QPointer<EngineView>> windows_;
};

}  // namespace kestrum::app
