#include "features/recording/windows/screen_overlay_entry.h"

namespace kestrum::app {

ScreenOverlayEntry::ScreenOverlayEntry(QVariantMap arguments, QWidget* parent)
    : QWidget(parent), arguments_(std::move(arguments))
{
    setObjectName(QStringLiteral("ScreenOverlayEntry"));
}

}  // namespace kestrum::app
