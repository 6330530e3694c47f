#pragma once

#include "features/dashboard/widgets/dashboard_editor.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>

namespace kestrum::app {

// Shows a captured image centred in the content area, scaled down to fit and
// never up. It carries no annotations, so clearing and exporting have nothing to do.
class CapturedImageView : public QWidget, public DashboardEditor {
    Q_OBJECT
public:
    explicit CapturedImageView(QWidget* parent = nullptr);

    void setImageData(const QByteArray& png);
    void setImage(QImage image);
    const QByteArray& imageData() const { return data_; }
    const QImage& image() const { return image_; }
    // Where the image is drawn, in this widget's coordinates.
    QRectF imageRect() const;

    void clearAllAnnotations() override {}
    QCoro::Task<> exportEditedImage() override { co_return; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QByteArray data_;
    QImage image_;
};

}  // namespace kestrum::app
