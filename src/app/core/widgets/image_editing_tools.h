#pragma once

#include "core/widgets/drawing_options_picker.h"
#include "core/widgets/material_icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestrum::app {

// A 32 × 32 button of the editing tools with a 16-pixel icon; selected, it is
// tinted with a thin blue outline; disabled, it is greyed and ignores presses.
class EditingToolButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 32;
    static constexpr int kIconSize = 16;

    EditingToolButton(MaterialIcon icon, QWidget* parent = nullptr);
    MaterialIcon materialIcon() const { return icon_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    MaterialIcon icon_;
    bool selected_ = false;
};

// The image editing controls of the dashboard's tool bar: undo, redo, a
// divider and the six annotation tools. Each tool keeps its own last width
// and colour; pressing a tool selects it, toggles the options pop-up (placed
// 4 pixels under the rectangle button, whichever tool opened it) and reports
// that tool's width and colour.
class ImageEditingTools : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(QString tool)> onToolSelected;
        std::function<void(int strokeWidth, QColor color)> onConfigChanged;
    };
    // The gap between the rectangle button and the pop-up.
    static constexpr int kPopupGap = 4;

    explicit ImageEditingTools(QWidget* parent = nullptr);
    ~ImageEditingTools() override;

    // The six tool identifiers, in button order.
    static const QStringList& toolIds();

    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
    // What the dashboard shows: the selected tool and whether undo and redo
    // can run (the actions run only while enabled).
    void setState(std::optional<QString> selectedTool, bool canUndo, bool canRedo, std::function<void()> onUndo,
                  std::function<void()> onRedo);
    const std::optional<QString>& selectedTool() const { return selectedTool_; }

    // The tool's remembered width and colour (the defaults when it has none yet).
    int strokeWidthFor(const QString& tool) const;
    QColor colorFor(const QString& tool) const;
    int currentStrokeWidth() const;
    QColor currentColor() const;

    void pressTool(const QString& tool);
    // Closes the options pop-up if it is shown.
    void hideOverlay();
    bool isOverlayVisible() const { return _isOverlayVisible; }
    DrawingOptionsPicker* picker() const { return _overlayEntry; }

    EditingToolButton* undoButton() const { return undo_; }
    EditingToolButton* redoButton() const { return redo_; }
    EditingToolButton* toolButton(const QString& tool) const { return tools_.value(tool); }

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _showDrawingOptionsPicker(const QString& tool);
    void _removeOverlay();
    void ensureEntries(const QString& tool);
    void refreshTexts();
    void syncButtons();

    Callbacks callbacks_;
    std::optional<QString> selectedTool_;
    std::function<void()> onUndo_;
    std::function<void()> onRedo_;
    bool _isOverlayVisible = false;
    QPointer<DrawingOptionsPicker> _overlayEntry;
    QHash<QString, int> _strokeWidths;
    QHash<QString, QColor> _colors;
    EditingToolButton* undo_;
    EditingToolButton* redo_;
    QHash<QString, EditingToolButton*> tools_;
};

}  // namespace kestrum::app
