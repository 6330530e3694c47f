#pragma once

#include "features/dashboard/widgets/dashboard_editor.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestrum::app {

class DrawingOverlay;

// The frame around the annotation editor in the dashboard's content area: the
// captured image centred, scaled down to fit (never up) within 90 % of the
// window's width and 80 % of its height, with rounded corners and a soft
// shadow. It decodes the image and relays between the dashboard and the
// editor: the edited image, undo and redo, and the configuration of an
// element the user clicked.
class CapturedImageDisplay : public QWidget, public DashboardEditor {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 8;
    static constexpr double kMaxWidthShare = 0.9;
    static constexpr double kMaxHeightShare = 0.8;

    struct Callbacks {
        std::function<void(QByteArray)> onImageEdited;
        std::function<void(bool canUndo, bool canRedo, std::function<void()> undo, std::function<void()> redo)>
            onUndoRedoStateChanged;
        std::function<void(std::optional<QString> tool, int strokeWidth, QColor strokeColor)> onElementConfigSync;
    };

    explicit CapturedImageDisplay(QWidget* parent = nullptr);

    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
    void setImageData(const QByteArray& png);
    const QByteArray& imageData() const { return data_; }
    const QImage& image() const { return image_; }
    // A tool selected means drawing mode.
    void setEditing(const std::optional<QString>& selectedTool, int strokeWidth, const QColor& strokeColor);
    // Where the image is drawn, in this widget's coordinates.
    QRectF imageRect() const;
    DrawingOverlay* editor() const { return overlay_; }

    void clearAllAnnotations() override;
    QCoro::Task<> exportEditedImage() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layoutEditor();
    void _handleUndoRedoStateChanged(bool canUndo, bool canRedo);
    void _performUndo();
    void _performRedo();

    Callbacks callbacks_;
    QByteArray data_;
    QImage image_;
    DrawingOverlay* overlay_;
};

}  // namespace kestrum::app
