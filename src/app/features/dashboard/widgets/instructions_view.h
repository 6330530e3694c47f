#pragma once

#include "core/widgets/material_icons.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace kestrum::app {

class Localization;

// One row of the instruction tables: the mode's icon, its text key and the
// hotkey the text names (empty when the text names none).
struct TabInstruction {
    MaterialIcon icon;
    const char* key;
    QString hotkey;
};

TabInstruction captureInstruction(const QString& captureMode);
TabInstruction recordingInstruction(const QString& recordingMode);
TabInstruction stopRecordingInstruction();

// The translated text with every "{hotkey}" replaced when the row has a hotkey.
QString instructionText(const Localization& localization, const TabInstruction& row);

// What the content area shows while there is no result: how to start in the
// active tab and mode.
class InstructionsView : public QWidget {
    Q_OBJECT
public:
    explicit InstructionsView(QWidget* parent = nullptr);

    void setTab(const QString& activeTab, const QString& captureMode, const QString& recordingMode);
    // Re-reads the texts (after a language change).
    void refresh();

    QString instructionTextShown() const;
    QString stopTextShown() const;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString tab_;
    QString captureMode_;
    QString recordingMode_;
    QWidget* panel_;
    QLabel* icon_;
    QLabel* text_;
    QLabel* stop_;
};

}  // namespace kestrum::app
