#pragma once

#include <QImage>
#include <QSize>

namespace kestrum::bench {

// Desktop-like content: panels with title bars and text, gradients, and a
// photo-like area. The same picture for the same size, every run.
QImage scene(QSize size);

}  // namespace kestrum::bench
