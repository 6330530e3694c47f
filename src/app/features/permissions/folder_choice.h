#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kestrum::app {

// The host's folder dialog, then an access check. A folder that fails the
// check gives nothing and opens the permission dialog over context.
QCoro::Task<std::optional<QString>> selectWritableFolder(QWidget* context);

}  // namespace kestrum::app
