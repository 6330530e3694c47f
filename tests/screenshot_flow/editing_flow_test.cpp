/*
 * Runs the screenshot editor inside the dashboard: synthetic mouse input draws on a known capture,
 * and the images that reach the clipboard or a saved file are compared with that capture pixel by
 * pixel. Drags use the editor's coordinates while exports have the capture's full size, so
 * expected positions are scaled by the ratio of the two widths. Undo and redo state reaches the
 * shared application state with a delay, so tests wait for it before relying on it.
 */
#include "flow_fixture.h"

#include "features/editor/drawing_overlay.h"
#include "core/widgets/image_action_buttons.h"
#include "core/widgets/image_editing_tools.h"
#include "features/dashboard/toolbar/dashboard_toolbar.h"
#include "features/dashboard/widgets/captured_image_display.h"
#include "features/dashboard/widgets/content_area.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

using namespace kestrum;
using namespace kestrum::app;
using test::runTask;
using test::waitUntil;

namespace {

constexpr QRgb kRed = 0xFFF44336;

// A capture whose pixels all differ, larger than the window can show.
QImage pattern()
{
    // Red repeats every 251 columns and green every 241 rows, but blue then differs: (0, 0) and
    // (251, 0) share red and green 0, while their blues are 0 and 221. A shifted or scaled export
    // therefore cannot pass for the capture.
    QImage image(1600, 1000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 251, y % 241, (x * 7 + y * 3) % 256));
    return image;
}

// PNG is lossless, so a capture that goes through here and back can be compared exactly.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Counts differing pixels, or gives -1 when the sizes differ, so a check against 0 also fails for
// a null or scaled image. Alpha is dropped by the conversion and does not count.
int differences(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i)
            n += x.pixel(i, j) != y.pixel(i, j);
    return n;
}

class EditingFlow : public test::FlowFixture {
protected:
    QImage captured = pattern();

    void SetUp() override
    {
        FlowFixture::SetUp();
        // Set before start(), so the host already has an answer when the first copy arrives.
        clipboard.reply(QStringLiteral("copyImageToClipboard"), true);
        start();
        state().capturedImage = png(captured);
        dashboard().rebuild();
        ASSERT_TRUE(editor());
        // The editor needs its layout first: tests divide by its width and send it positions
        // inside it.
        ASSERT_TRUE(waitUntil([&] { return editor()->isVisible() && editor()->width() > 0; }));
    }
    DashboardToolbar& bar() { return *dashboard().toolbar(); }
    DrawingOverlay* editor() { return dashboard().contentArea()->imageView()->editor(); }
    // Sends a press, ten evenly spaced moves and a release, in the editor's own coordinates. The
    // last move lands exactly on the end point, and sendEvent() delivers directly, so the editor
    // has handled the whole drag on return.
    void drag(QPointF from, QPointF to)
    {
        const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent e(type, at, editor()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(editor(), &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= 10; ++i)
            send(QEvent::MouseMove, from + (to - from) * (i / 10.0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    QImage copied() const
    {
        return QImage::fromData(
            clipboard.lastArguments(QStringLiteral("copyImageToClipboard")).map().value("imageBytes").toBytes(), "PNG");
    }
    // The host's file dialog answers with path, and the written file is decoded again. An
    // unreadable file gives a null image, which differences() reports as -1.
    QImage saveTo(const QString& path)
    {
        permissions.host.reply("saveFile", path);
        runTask(dashboard()._handleSaveCapturedImage());
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QImage::fromData(file.readAll(), "PNG") : QImage();
    }
};

TEST_F(EditingFlow, CopyAndSaveWriteTheAnnotatedImageExactlyAsShown)
{
    // The rectangle tool from the tool bar: selected, its options shown, red 4 reported.
    ImageEditingTools* tools = bar().editingTools();
    ASSERT_TRUE(tools->isVisibleTo(&bar()));
    QTest::mouseClick(tools->toolButton("rectangle"), Qt::LeftButton);
    EXPECT_EQ(state().selectedTool, "rectangle");
    EXPECT_EQ(state().strokeWidth, 4);
    EXPECT_EQ(state().strokeColor, QColor(kRed));
    EXPECT_TRUE(tools->isOverlayVisible());
    ASSERT_TRUE(editor()->isDrawingMode());

    // Capture pixels per editor pixel. With an editor 800 wide the ratio is 1600 / 800 = 2, so a
    // point drawn at 100 is expected at 200 in the export.
    const double ratio = double(captured.width()) / editor()->width();
    drag({100, 100}, {300, 200});
    ASSERT_TRUE(waitUntil([&] { return state().canUndo && bool(state().undoCallback); }));
    // Drawing encodes nothing: the image is asked for by the copy.
    EXPECT_FALSE(state().editedImage);
    EXPECT_FALSE(editor()->isExporting());
    EXPECT_TRUE(tools->undoButton()->isEnabled());

    // Copy exports, waits, copies: full size, red along the edge, the capture elsewhere.
    runTask(bar().imageActions()->copy());
    ASSERT_TRUE(waitUntil([&] { return clipboard.count(QStringLiteral("copyImageToClipboard")) == 1; }));
    const QImage onClipboard = copied();
    ASSERT_EQ(onClipboard.size(), captured.size());
    // Halfway down the left edge: the drag spans x 100 to 300 and y 100 to 200.
    const QPoint leftEdge(qRound(100 * ratio), qRound(150 * ratio));
    EXPECT_EQ(onClipboard.pixel(leftEdge), kRed);
    // The middle of the rectangle keeps the capture's pixels, as the shape is an outline without a
    // fill.
    EXPECT_EQ(onClipboard.pixel(QPoint(qRound(200 * ratio), qRound(150 * ratio))),
              captured.pixel(QPoint(qRound(200 * ratio), qRound(150 * ratio))));
    EXPECT_EQ(onClipboard.pixel(10, 10), captured.pixel(10, 10));

    // Undo from the tool bar, then save: the file has no rectangle.
    QTemporaryDir dir;
    QTest::mouseClick(tools->undoButton(), Qt::LeftButton);
    // The copy above exported the rectangle, so this also shows that saving does not reuse that
    // older export.
    EXPECT_EQ(differences(saveTo(dir.filePath("undone.png")), captured), 0);

    // Redo, move it by its top edge, save: the file shows it where it is now.
    ASSERT_TRUE(waitUntil([&] { return bool(state().redoCallback); }));
    state().redoCallback();
    // Pressing on the edge moves the shape instead of starting a new one. The offset is (40, 40),
    // so the rectangle now spans 140 to 340 by 140 to 240.
    drag({150, 100}, {190, 140});
    const QImage moved = saveTo(dir.filePath("moved.png"));
    ASSERT_EQ(moved.size(), captured.size());
    // The old left edge lies outside the moved rectangle, so the capture must show there again;
    // the new edge is checked at (140, 190).
    EXPECT_EQ(moved.pixel(leftEdge), captured.pixel(leftEdge));
    EXPECT_EQ(moved.pixel(QPoint(qRound(140 * ratio), qRound(190 * ratio))), kRed);
    EXPECT_EQ(differences(moved, editor()->renderExportImage()), 0);

    // The options pop-up closes before the settings open over the dashboard.
    ASSERT_TRUE(tools->isOverlayVisible());
    dashboard()._openSettings();
    EXPECT_FALSE(tools->isOverlayVisible());
}

TEST_F(EditingFlow, ANewScreenshotClearsTheAnnotationsAndTheEditingState)
{
    QTest::mouseClick(bar().editingTools()->toolButton("arrow"), Qt::LeftButton);
    drag({100, 100}, {300, 200});
    ASSERT_EQ(editor()->elements().size(), 1);
    // The new screenshot has the same pixels as the old one, so the clearing must come from taking
    // it, not from a changed image.
    capture.reply(QStringLiteral("captureInteractiveArea"),
                  channel::ValueMap{{QStringLiteral("imageBytes"), png(captured)}});
    runTask(dashboard()._handleScreenshot());
    EXPECT_TRUE(editor()->elements().isEmpty());
    EXPECT_FALSE(state().selectedTool);
    EXPECT_FALSE(state().editedImage);
    // The elements are gone at once, but the undo state follows later and has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return !state().canUndo && !state().undoCallback; }));
    EXPECT_FALSE(bar().editingTools()->undoButton()->isEnabled());
}

}  // namespace
