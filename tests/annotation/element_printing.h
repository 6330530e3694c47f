#pragma once

#include "features/editor/drawing_element.h"
#include "features/editor/resize_handle.h"

#include <ostream>

namespace kestrum::app {

// Readable failures: GoogleTest prints records through this.
inline void PrintTo(const DrawingElement& element, std::ostream* out)
{
    *out << element.toString().toStdString();
}

inline void PrintTo(ResizeHandle handle, std::ostream* out)
{
    *out << toString(handle).toStdString();
}

}  // namespace kestrum::app
