/*
 * Gives each resize handle its text name, with toString adding the type prefix to what
 * resizeHandleName returns.
 */
#include "features/editor/resize_handle.h"

namespace kestrum::app {

QString resizeHandleName(ResizeHandle handle)
{
    // Without a default branch the compiler can warn when a new handle has no name here.
    switch (handle) {
    case ResizeHandle::topLeft: return QStringLiteral("topLeft");
    case ResizeHandle::topCenter: return QStringLiteral("topCenter");
    case ResizeHandle::topRight: return QStringLiteral("topRight");
    case ResizeHandle::centerLeft: return QStringLiteral("centerLeft");
    case ResizeHandle::centerRight: return QStringLiteral("centerRight");
    case ResizeHandle::bottomLeft: return QStringLiteral("bottomLeft");
    case ResizeHandle::bottomCenter: return QStringLiteral("bottomCenter");
    case ResizeHandle::bottomRight: return QStringLiteral("bottomRight");
    }
    // Reached only by a value that is none of the enumerators; toString then yields the bare
    // prefix.
    return {};
}

QString toString(ResizeHandle handle)
{
    return QStringLiteral("ResizeHandle.") + resizeHandleName(handle);
}

}  // namespace kestrum::app
