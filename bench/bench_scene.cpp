/*
 * Paints a made-up desktop picture in memory: fourteen overlapping panels first, then one patch of
 * smooth noise over them. A single generator with a fixed seed supplies the positions, sizes,
 * colours, font sizes and noise, so inserting or removing a draw from it changes everything
 * painted afterwards.
 */
#include "bench_scene.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

namespace kestrum::bench {

// Desktop-like content: panels with title bars and text, gradients, and a
// photo-like area.
QImage scene(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xe8, 0xea, 0xed));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator random(11);
    QFont font(QStringLiteral("Inter"));
    for (int i = 0; i < 14; ++i) {
        // The size must be wider than 900 and taller than 700, since bounded() needs a positive
        // limit. At 1920 wide, left is at most 1019 and the width at most 899, so a panel ends
        // inside the picture.
        const QRect r(random.bounded(size.width() - 900), random.bounded(size.height() - 700), 500 + random.bounded(400),
                      300 + random.bounded(400));
        p.fillRect(r.adjusted(6, 6, 6, 6), QColor(0, 0, 0, 40));
        p.fillRect(r, Qt::white);
        QLinearGradient bar(r.topLeft(), r.topRight());
        bar.setColorAt(0, QColor::fromHsv(random.bounded(360), 90, 220));
        bar.setColorAt(1, QColor::fromHsv(random.bounded(360), 60, 250));
        p.fillRect(QRect(r.topLeft(), QSize(r.width(), 32)), bar);
        font.setPixelSize(13 + random.bounded(6));
        p.setFont(font);
        p.setPen(QColor(0x20, 0x24, 0x28));
        for (int y = r.top() + 56; y < r.bottom() - 16; y += font.pixelSize() + 8)
            p.drawText(r.left() + 16, y,
                       QStringLiteral("Line %1 of a document: the quick brown fox jumps over the lazy dog, 0123456789")
                           .arg(y));
    }
    // A smooth "photo": noise blurred by scaling up.
    QImage small(size.width() / 40, size.height() / 40, QImage::Format_RGB32);
    // For 1920x1080 this is a 48x27 grid, stretched below to 640x360. The OR sets the top byte to
    // 0xff, as Format_RGB32 expects.
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            small.setPixel(x, y, random.generate() | 0xff000000u);
    const QRect photo(size.width() / 2, size.height() / 2, size.width() / 3, size.height() / 3);
    p.drawImage(photo, small.scaled(photo.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return image;
}

}  // namespace kestrum::bench
