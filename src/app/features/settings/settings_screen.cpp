#include "features/settings/settings_screen.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "core/theme/theme_data.h"
#include "page_stack.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrum::app {

SettingsScreen::SettingsScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingsScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    auto* header = new QHBoxLayout;
    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("SettingsBackButton"));
    QFont icons(QStringLiteral("Material Icons"));
    icons.setPixelSize(22);
    back->setFont(icons);
    back->setText(QString(QChar(0xe5c4)));  // arrow_back
    back->setAutoRaise(true);
    back->setShortcut(Qt::Key_Escape);
    connect(back, &QToolButton::clicked, this, [this] {
        if (PageStack* pages = PageStack::of(this))
            pages->pop();
    });
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("SettingsTitle"));
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    header->addWidget(back);
    header->addWidget(title_, 1);
    layout->addLayout(header);
    layout->addStretch(1);
    refresh();
}

void SettingsScreen::refresh() { title_->setText(Localization::of(this).translate(l10n::settings)); }

void SettingsScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

bool SettingsScreen::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        refresh();
    return QWidget::event(event);
}

void SettingsScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeData::of(this).windowBackground);
}

}  // namespace kestrum::app
