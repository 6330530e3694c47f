#pragma once

#include <QCoroTask>
#include <QStringList>

namespace kestrum::app {

class EngineView;

// The UI module's entry: runs once per engine, asks for an update check, then
// runs the overlay root ("multi_window" arguments) or the main window's root.
QCoro::Task<> appMain(QStringList args, EngineView& view);

}  // namespace kestrum::app
