/*
 * Shows two icon buttons on a rounded card and reports a click as the tab name "capture" or
 * "record". A click does not move the highlight; that waits until the owner calls setActiveTab().
 */
#include "features/dashboard/toolbar/tab_switch.h"

#include "core/theme/theme_data.h"
#include "core/widgets/icon_button.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kestrum::app {

TabSwitch::TabSwitch(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSwitch"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);
    capture_ = new IconButton(MaterialIcon::photoCamera, IconButton::Shape::rounded, this);
    capture_->setObjectName(QStringLiteral("CaptureTabSegment"));
    record_ = new IconButton(MaterialIcon::videocam, IconButton::Shape::rounded, this);
    record_->setObjectName(QStringLiteral("RecordTabSegment"));
    for (IconButton* segment : {capture_, record_}) {
        segment->setIconSize(18);
        // With the margins and spacing the content takes 88 by 38 pixels: 3 + 40 + 2 + 40 + 3
        // across and 3 + 32 + 3 down.
        segment->setFixedSize(40, 32);
        layout->addWidget(segment);
    }
    // The handler keeps only the pointer to the name, so pass string literals.
    const auto tapped = [this](const char* tab) {
        return [this, tab] {
            if (onChanged_) {
                // Calls a copy, so the callback may replace onChanged_ while it is running.
                const auto onChanged = onChanged_;
                onChanged(QString::fromLatin1(tab));
            }
        };
    };
    connect(capture_, &QAbstractButton::clicked, this, tapped("capture"));
    connect(record_, &QAbstractButton::clicked, this, tapped("record"));
}

void TabSwitch::setActiveTab(const QString& tab)
{
    // Any other name leaves both segments without a highlight.
    capture_->setHighlighted(tab == QLatin1String("capture"));
    record_->setHighlighted(tab == QLatin1String("record"));
}

void TabSwitch::setTooltips(const QString& capture, const QString& record)
{
    capture_->setToolTip(capture);
    record_->setToolTip(record);
}

void TabSwitch::paintEvent(QPaintEvent*)
{
    const ThemeData theme = ThemeData::of(this);
    const bool dark = theme.brightness == Brightness::dark;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 26), 1));
    p.setBrush(theme.card);
    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps its straight
    // edges sharp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace kestrum::app
