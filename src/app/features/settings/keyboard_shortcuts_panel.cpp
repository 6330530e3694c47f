/*
 * Lists shell commands next to their usual key combinations, under an explanation and an optional
 * detail line. The constructor builds the widgets and fills in the commands and keys, which do not
 * depend on the language. The explanation, the detail and the two column headings stay blank until
 * retranslate() is called, which can be repeated on each language change without rebuilding the
 * grid.
 */
#include "features/settings/keyboard_shortcuts_panel.h"

#include "core/localization/localization.h"
#include "core/localization/localization_keys.h"
#include "platform/hotkeys/unavailable_hotkey_registrar.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrum::app {

namespace {

QLabel* heading(QWidget* parent)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

}  // namespace

KeyboardShortcutsPanel::KeyboardShortcutsPanel(std::vector<HotkeyService::CommandBinding> bindings, QWidget* parent)
    : QWidget(parent), bindings_(std::move(bindings))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    explanation_ = new QLabel(this);
    explanation_->setObjectName(QStringLiteral("ShortcutsExplanation"));
    explanation_->setWordWrap(true);
    layout->addWidget(explanation_);
    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("ShortcutsDetail"));
    detail_->setWordWrap(true);
    detail_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(detail_);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(6);
    commandHeading_ = heading(this);
    keysHeading_ = heading(this);
    grid->addWidget(commandHeading_, 0, 0);
    grid->addWidget(keysHeading_, 0, 1);
    // Commands are typed into the desktop's settings as they are: a fixed
    // font, and selectable so that they can be copied from here.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Row 0 holds the headings, so the first binding goes into row 1.
    int row = 1;
    for (const HotkeyService::CommandBinding& binding : bindings_) {
        auto* command = new QLabel(binding.command, this);
        command->setFont(fixed);
        command->setTextInteractionFlags(Qt::TextSelectableByMouse);
        command->setAccessibleName(binding.command);
        auto* keys = new QLabel(binding.keys.toString(), this);
        keys->setAccessibleName(binding.keys.toString());
        grid->addWidget(command, row, 0);
        grid->addWidget(keys, row, 1);
        // The pair is kept in binding order for rows() and retranslate(); the labels themselves
        // belong to the panel.
        rows_.emplace_back(command, keys);
        ++row;
    }
    // Spare width goes to the keys column, so the commands column stays as narrow as its contents
    // allow.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
}

void KeyboardShortcutsPanel::retranslate(const Localization& texts, const QString& reason)
{
    explanation_->setText(texts.translate(l10n::globalShortcutsUnavailable));
    explanation_->setAccessibleName(explanation_->text());
    // An empty reason adds nothing, and kNoGlobalShortcuts would only repeat the explanation above
    // it. In both cases the detail line is emptied and hidden.
    const bool ownWords =
        !reason.isEmpty() && reason != QLatin1String(platform::UnavailableHotkeyRegistrar::kNoGlobalShortcuts);
    // The reasons the application itself gives are translated; a desktop's
    // own error message is shown as it came.
    const bool needsX11 = reason == QLatin1String(platform::UnavailableHotkeyRegistrar::kNeedsX11);
    detail_->setText(!ownWords ? QString() : needsX11 ? texts.translate(l10n::globalHotkeysNeedX11) : reason);
    detail_->setAccessibleName(detail_->text());
    detail_->setVisible(ownWords);
    commandHeading_->setText(texts.translate(l10n::shortcutCommand));
    commandHeading_->setAccessibleName(commandHeading_->text());
    keysHeading_->setText(texts.translate(l10n::shortcutKeys));
    keysHeading_->setAccessibleName(keysHeading_->text());
    // A screen reader that lands on a key combination can also tell which command it belongs to.
    for (auto& [command, keys] : rows_)
        keys->setAccessibleDescription(command->text());
}

}  // namespace kestrum::app
