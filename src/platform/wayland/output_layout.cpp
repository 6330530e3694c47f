/*
 * Turns the compositor's description of its outputs into the program's screens. layoutScreens
 * takes two passes: the first works out each output's scale and the highest of them, which the
 * second needs to place the native geometries. The order of the outputs matters, as the first one
 * becomes the primary and the origin of the logical frames.
 */
#include "platform/wayland/output_layout.h"

#include <algorithm>
#include <cmath>

namespace kestrum::platform::wayland {

namespace {

constexpr int kScaleUnit = 120;

// Tests one candidate scale on one side: 1366 pixels at 180 units come to 910.67 points, so a
// logical 910 (truncated) or 911 (rounded) passes.
bool derives(int physical, int logical, int units)
{
    const double exact = double(physical) * kScaleUnit / units;
    return int(std::floor(exact)) == logical || int(std::lround(exact)) == logical;
}

}  // namespace

std::optional<double> exactScale(QSize physical, QSize logical)
{
    if (physical.isEmpty() || logical.isEmpty())
        return std::nullopt;
    // Around the ratio, a few units either way: the logical size lost at most
    // a point to truncation.
    const double ratio = double(physical.height()) / logical.height();
    // 1080 pixels over 720 points give a guess of 180, so 176 to 184 are tried. Going upwards
    // makes the smallest match win, and the lower bound of 1 keeps derives from dividing by zero.
    const int guess = int(std::lround(ratio * kScaleUnit));
    for (int units = std::max(1, guess - 4); units <= guess + 4; ++units) {
        if (derives(physical.width(), logical.width(), units) && derives(physical.height(), logical.height(), units))
            return double(units) / kScaleUnit;
    }
    return std::nullopt;
}

QSize shownSize(const OutputInfo& output)
{
    return output.transform % 2 ? output.modeSize.transposed() : output.modeSize;
}

uint32_t displayIdForName(const QString& name)
{
    uint32_t hash = 2166136261u;
    // Hashing the name's UTF-8 bytes makes the id depend on the name alone, so reordering the
    // outputs does not change it.
    for (const char c : name.toUtf8()) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash ? hash : 1;
}

ScreenList layoutScreens(const std::vector<OutputInfo>& outputs, std::vector<QString>* unexact)
{
    if (outputs.empty())
        return {};
    std::vector<double> scales;
    double highest = 0;
    for (const OutputInfo& output : outputs) {
        const QSize physical = shownSize(output);
        std::optional<double> scale = exactScale(physical, output.logicalSize);
        if (!scale) {
            if (unexact)
                unexact->push_back(output.name);
            // A logical height of zero falls back to 1.0, which avoids the division.
            scale = output.logicalSize.height() > 0 ? double(physical.height()) / output.logicalSize.height() : 1.0;
        }
        scales.push_back(*scale);
        highest = std::max(highest, *scale);
    }
    const QPoint origin = outputs.front().logicalPosition;
    std::vector<Screen> screens;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputInfo& output = outputs[i];
        Screen screen;
        screen.displayId = displayIdForName(output.name);
        screen.name = output.name;
        screen.topLeftFrame = QRectF(QPointF(output.logicalPosition - origin), QSizeF(output.logicalSize));
        screen.scaleFactor = scales[i];
        // Unlike the frame, this position is not taken relative to the primary. The highest scale
        // applies even to outputs with a lower one: beside a screen of scale 2, an output of scale
        // 1 at logical x = 1920 starts at 3840 but keeps its own pixel size.
        screen.nativeGeometry = QRect(QPoint(int(std::lround(output.logicalPosition.x() * highest)),
                                             int(std::lround(output.logicalPosition.y() * highest))),
                                      shownSize(output));
        screen.primary = i == 0;
        screens.push_back(std::move(screen));
    }
    return ScreenList(std::move(screens));
}

}  // namespace kestrum::platform::wayland
