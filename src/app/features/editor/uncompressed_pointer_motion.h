#pragma once

#include <QCoreApplication>

namespace kestrum::app {

// While it lives, every queued pointer motion reaches the widgets. Qt
// otherwise drops a motion event when a newer one is already queued, and its
// X11 backend looks for that newer one through the whole queue, past button
// releases: a stroke drawn faster than the editor repaints would lose its
// points on the way and end where the pointer went after the release.
class UncompressedPointerMotion {
public:
    UncompressedPointerMotion() : previous_(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents))
    {
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    }
    ~UncompressedPointerMotion() { QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, previous_); }
    UncompressedPointerMotion(const UncompressedPointerMotion&) = delete;
    UncompressedPointerMotion& operator=(const UncompressedPointerMotion&) = delete;

private:
    bool previous_;
};

}  // namespace kestrum::app
