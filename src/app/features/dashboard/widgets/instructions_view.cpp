/*
 * Shows the user how to start a capture or recording. Two lookup functions turn a mode string into
 * a row of icon, text key and hotkey, and instructionText() makes the translated sentence from it.
 * setTab() stores the tab and modes, and refresh() rebuilds the labels from them, so a language or
 * palette change can repeat it without new input. Painting takes the icon's visibility as the sign
 * that a panel is wanted.
 */
#include "features/dashboard/widgets/instructions_view.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/services/hotkey_service.h"
#include "core/theme/theme_data.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kestrum::app {

namespace {

constexpr QRgb kRecordAccent = 0xFF8B5CF6;

}  // namespace

TabInstruction captureInstruction(const QString& captureMode)
{
    if (captureMode == QLatin1String("window"))
        return {MaterialIcon::window, l10n::windowInstructionsWithHotkey, QStringLiteral("cmd+shift+2")};
    if (captureMode == QLatin1String("fullscreen"))
        return {MaterialIcon::desktop, l10n::fullscreenInstructionsWithHotkey, QStringLiteral("cmd+shift+1")};
    if (captureMode == QLatin1String("freeform"))
        return {MaterialIcon::gesture, l10n::freeformInstructions, {}};
    // Any other string, an empty one included, gets the rectangle row, so an unknown mode still
    // shows an instruction.
    return {MaterialIcon::crop, l10n::rectangleInstructionsWithHotkey, QStringLiteral("cmd+shift+s")};
}

TabInstruction recordingInstruction(const QString& recordingMode)
{
    if (recordingMode == QLatin1String("window"))
        return {MaterialIcon::window, l10n::windowRecordingInstructionsWithHotkey, QStringLiteral("cmd+shift+r")};
    if (recordingMode == QLatin1String("area"))
        return {MaterialIcon::crop, l10n::areaRecordingInstructionsWithHotkey, QStringLiteral("cmd+shift+a")};
    if (recordingMode == QLatin1String("camera"))
        return {MaterialIcon::videocam, l10n::cameraRecordingInstructions, {}};
    // The fallback differs from the capture table: an unrecognised recording mode means the full
    // screen, not a rectangle.
    return {MaterialIcon::desktop, l10n::fullscreenRecordingInstructionsWithHotkey, QStringLiteral("cmd+shift+f")};
}

TabInstruction stopRecordingInstruction()
{
    return {MaterialIcon::desktop, l10n::stopRecordingHotkey, QStringLiteral("cmd+shift+e")};
}

QString instructionText(const Localization& localization, const TabInstruction& row)
{
    QString text = localization.translate(row.key);
    // A row without a hotkey, such as freeform, keeps its text as translated; a "{hotkey}" in it
    // would stay visible.
    if (!row.hotkey.isEmpty())
        text.replace(QStringLiteral("{hotkey}"), HotkeyService::getHotkeyDisplayString(row.hotkey));
    return text;
}

InstructionsView::InstructionsView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("InstructionsView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 48, 32, 32);
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("InstructionsPanel"));
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(16);
    icon_ = materialIconLabel(MaterialIcon::crop, 48, panel_);
    text_ = new QLabel(panel_);
    text_->setObjectName(QStringLiteral("InstructionText"));
    stop_ = new QLabel(panel_);
    stop_->setObjectName(QStringLiteral("StopInstructionText"));
    for (QLabel* label : {text_, stop_}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    QFont body = text_->font();
    body.setPointSizeF(body.pointSizeF() * 1.15);
    text_->setFont(body);
    stop_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(icon_);
    layout->addWidget(text_);
    layout->addWidget(stop_);
    // Top alignment keeps the panel at its preferred height, and the stretch below takes the space
    // left over.
    outer->addWidget(panel_, 0, Qt::AlignTop);
    outer->addStretch(1);
}

void InstructionsView::setTab(const QString& activeTab, const QString& captureMode, const QString& recordingMode)
{
    tab_ = activeTab;
    captureMode_ = captureMode;
    recordingMode_ = recordingMode;
    refresh();
}

void InstructionsView::refresh()
{
    const Localization localization = Localization::of(this);
    const bool capture = tab_ == QLatin1String("capture");
    const bool record = tab_ == QLatin1String("record");
    icon_->setVisible(capture || record);
    stop_->setVisible(record);
    // Other tabs have no row to look up. The stop label keeps its old text here, but as it is
    // hidden stopTextShown() returns an empty string.
    if (!capture && !record) {
        text_->setText(localization.translate(l10n::tabContentNotImplemented));
        return;
    }
    const TabInstruction row = capture ? captureInstruction(captureMode_) : recordingInstruction(recordingMode_);
    setMaterialIcon(icon_, row.icon);
    // The label's own palette is changed, not the view's, so this sends the view no PaletteChange
    // that would start refresh() again.
    QPalette iconPalette = icon_->palette();
    iconPalette.setColor(QPalette::WindowText,
                         capture ? ThemeData::of(this).primary : QColor::fromRgba(kRecordAccent));
    icon_->setPalette(iconPalette);
    text_->setText(instructionText(localization, row));
    stop_->setText(record ? instructionText(localization, stopRecordingInstruction()) : QString());
}

QString InstructionsView::instructionTextShown() const { return text_->text(); }
// isVisibleTo() judges the label relative to this view, so the answer holds even while the view
// itself is hidden.
QString InstructionsView::stopTextShown() const { return stop_->isVisibleTo(this) ? stop_->text() : QString(); }

void InstructionsView::changeEvent(QEvent* event)
{
    // The icon's colour is copied from the theme into the label's palette, so a palette change
    // needs a refresh just as a new language does.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        refresh();
    QWidget::changeEvent(event);
}

void InstructionsView::paintEvent(QPaintEvent*)
{
    if (!icon_->isVisibleTo(this))
        return;
    // The bordered panel behind the icon and text.
    const ThemeData theme = ThemeData::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme.card;
    fill.setAlphaF(theme.brightness == Brightness::dark ? 0.6f : 0.8f);
    QColor border = theme.textSecondary;
    border.setAlphaF(0.25f);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // Half a pixel inwards puts the one-pixel pen on pixel centres: a panel spanning x 32 to 432
    // gets its outline at 32.5 and 431.5, sharp and within the panel's edges.
    p.drawRoundedRect(QRectF(panel_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace kestrum::app
