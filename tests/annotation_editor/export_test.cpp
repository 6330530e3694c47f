#include "editor_fixture.h"

#include "features/dashboard/widgets/captured_image_display.h"

#include <QBuffer>

using namespace kestrum::app;
using namespace kestrum::test;

namespace {

TEST_F(EditorTest, WithoutAnnotationsTheExportIsTheCapturePixelForPixel)
{
    runTask(editor->exportImageWithDrawings());
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(lastExport().size(), captured.size());
    EXPECT_EQ(differencesOutside(lastExport(), captured), 0);

    // A tool selected but nothing drawn: the same.
    useTool(QStringLiteral("arrow"));
    runTask(editor->exportImageWithDrawings());
    EXPECT_EQ(differencesOutside(lastExport(), captured), 0);
}

TEST_F(EditorTest, ARectangleOnAnImageShownAtHalfSizeIsExportedAtFullWidthWithTwiceTheLine)
{
    drag({{100, 100}, {200, 150}});  // 4 pixels wide on screen
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_DOUBLE_EQ(editor->exportPixelRatio(), 2.0);
    const QImage out = lastExport();
    ASSERT_EQ(out.size(), captured.size());

    // The left edge lies at x = 200 in the image, 8 pixels wide: 196 to 203.
    for (int x = 196; x <= 203; ++x)
        EXPECT_EQ(out.pixel(x, 250), EditorTest::red) << "x = " << x;
    for (const int x : {194, 205, 300})
        EXPECT_EQ(out.pixel(x, 250), captured.pixel(x, 250)) << "x = " << x;
    // Everything but a band around the outline is the capture itself.
    const QRect outline(196, 196, 208, 108);
    EXPECT_EQ(differencesOutside(out, captured, {outline}), 0);
    EXPECT_EQ(differencesOutside(out, captured, {outline.adjusted(8, 8, -8, -8)}),
              differencesOutside(out, captured));  // nothing inside changed either
    EXPECT_GT(differencesOutside(out, captured), 4000);  // the whole 8-pixel outline
}

TEST(EditorExport, BeforeTheFirstLayoutTheRatioIsOne)
{
    DrawingOverlay editor;
    const QImage captured = patternImage({300, 200});
    editor.setImage(captured);
    std::vector<QByteArray> exports;
    editor.setCallbacks({.onImageExported = [&](QByteArray png) { exports.push_back(png); }});
    EXPECT_FALSE(editor.currentImageBounds());
    EXPECT_DOUBLE_EQ(editor.exportPixelRatio(), 1.0);
    runTask(editor.exportImageWithDrawings());
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(differencesOutside(QImage::fromData(exports.front(), "PNG"), captured), 0);
}

TEST_F(EditorTest, SelectionHandlesStrokesInProgressAndAnOpenTextAreNotExported)
{
    useTool(QStringLiteral("text"));
    click({100, 100});
    QTest::keyClicks(editor->textField(), QStringLiteral("Note"));
    QTest::keyClick(editor->textField(), Qt::Key_Return);
    ASSERT_EQ(editor->elements().size(), 1);
    const QImage withText = lastExport();
    ASSERT_GT(differencesOutside(withText, captured), 50);

    // The text opened again: the field shows it, the export leaves it out.
    clock += 5000;
    const QPointF onText = editor->absoluteElements().first().startPoint() + QPointF(6, 6);
    click(onText);
    clock += 100;
    click(onText);
    ASSERT_TRUE(editor->textEditing().isEditingText());
    runTask(editor->exportImageWithDrawings());
    EXPECT_EQ(differencesOutside(lastExport(), captured), 0);
    key(Qt::Key_Escape);
    EXPECT_EQ(differencesOutside(lastExport(), withText), 0);

    // Selected, and a rectangle being dragged: neither handles nor the new shape show.
    useTool(QStringLiteral("rectangle"));
    click(onText);
    ASSERT_EQ(editor->interaction().selectedElementIndex(), 0);
    press({200, 150});
    moveHeld({260, 200});
    ASSERT_TRUE(editor->interaction().currentElement());
    runTask(editor->exportImageWithDrawings());
    EXPECT_EQ(differencesOutside(lastExport(), withText), 0);
    release({260, 200});
}

// The dashboard's edited image comes from the editor when a copy or a save
// asks for it, rendered from the annotations as they stand then, so that a
// save writes what is on screen; while the user edits nothing is encoded.
class EditedImage : public ::testing::Test {
public:
    QWidget window;
    CapturedImageDisplay* display = new CapturedImageDisplay(&window);
    QImage captured = patternImage({800, 600});
    std::optional<QByteArray> edited;
    bool canUndo = false;
    std::function<void()> undo;
    std::function<void()> redo;

    void SetUp() override
    {
        window.resize(800, 600);  // the image must shrink to 80 % of the height: 640 × 480
        display->setGeometry(window.rect());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        captured.save(&buffer, "PNG");
        display->setCallbacks({
            .onImageEdited = [this](QByteArray image) { edited = std::move(image); },
            .onUndoRedoStateChanged =
                [this](bool u, bool, std::function<void()> un, std::function<void()> re) {
                    canUndo = u;
                    undo = std::move(un);
                    redo = std::move(re);
                },
        });
        display->setImageData(png);
        display->setEditing(QStringLiteral("rectangle"), 4, QColor(EditorTest::red));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    DrawingOverlay* editor() const { return display->editor(); }
    QImage editedImage() const { return edited ? QImage::fromData(*edited, "PNG") : QImage(); }
    bool editedMatchesEditor() const
    {
        return edited && differencesOutside(editedImage(), editor()->renderExportImage()) == 0;
    }
    // Asks for the image, as copy and save do, after checking that the edits
    // since the last request encoded nothing.
    QImage requested()
    {
        QCoreApplication::processEvents();
        EXPECT_FALSE(edited) << "an image was handed over without a request";
        EXPECT_FALSE(editor()->isExporting()) << "an encoding runs without a request";
        runTask(display->exportEditedImage());
        EXPECT_TRUE(editedMatchesEditor());
        const QImage image = editedImage();
        edited.reset();
        return image;
    }
    void drag(QPointF from, QPointF to)
    {
        QTest::mousePress(editor(), Qt::LeftButton, {}, from.toPoint());
        for (int i = 1; i <= 8; ++i) {
            const QPointF p = from + (to - from) * (i / 8.0);
            QMouseEvent move(QEvent::MouseMove, p, editor()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(editor(), &move);
        }
        QTest::mouseRelease(editor(), Qt::LeftButton, {}, to.toPoint());
    }
};

TEST_F(EditedImage, IsExportedOnlyOnRequestAndFollowsAddUndoRedoMoveResizeTextAndDelete)
{
    const QSize shown = editor()->size();
    EXPECT_EQ(shown, QSize(640, 480));
    EXPECT_EQ(display->imageRect().size().toSize(), shown);

    drag({40, 40}, {140, 100});
    const QImage drawn = requested();
    EXPECT_GT(differencesOutside(drawn, captured), 0);
    EXPECT_EQ(drawn.size(), captured.size());

    ASSERT_TRUE(waitUntil([&] { return bool(undo); }));
    undo();  // the dashboard's undo: the saved file must lose the rectangle
    EXPECT_EQ(differencesOutside(requested(), captured), 0);
    ASSERT_TRUE(waitUntil([&] { return bool(redo); }));
    redo();
    EXPECT_EQ(differencesOutside(requested(), drawn), 0);

    drag({65, 40}, {105, 80});  // move by its top edge, off the handles
    const QImage moved = requested();
    EXPECT_GT(differencesOutside(moved, drawn), 0);

    drag({180, 140}, {220, 160});  // resize by its bottom-right corner
    const QImage resized = requested();
    EXPECT_GT(differencesOutside(resized, moved), 0);

    display->setEditing(QStringLiteral("text"), 4, QColor(EditorTest::red));
    QTest::mouseClick(editor(), Qt::LeftButton, {}, QPoint(400, 300));
    ASSERT_TRUE(editor()->textField());
    QTest::keyClicks(editor()->textField(), QStringLiteral("Note"));
    QTest::keyClick(editor()->textField(), Qt::Key_Return);
    ASSERT_EQ(editor()->elements().size(), 2);
    const QImage withText = requested();
    EXPECT_GT(differencesOutside(withText, resized), 50);

    display->setEditing(QStringLiteral("rectangle"), 4, QColor(EditorTest::red));
    QTest::mouseClick(editor(), Qt::LeftButton, {}, QPoint(150, 160));  // the rectangle's bottom edge
    QTest::keyClick(editor(), Qt::Key_Delete);
    ASSERT_EQ(editor()->elements().size(), 1);
    EXPECT_GT(differencesOutside(requested(), captured), 50);
    undo();
    EXPECT_EQ(differencesOutside(requested(), withText), 0);
}

}  // namespace

namespace {

TEST(EditorDisplay, BytesThatAreNoImageShowNothingAndExportNothing)
{
    QWidget window;
    window.resize(800, 600);
    auto* display = new CapturedImageDisplay(&window);
    display->setGeometry(window.rect());
    int edited = 0;
    display->setCallbacks({.onImageEdited = [&](QByteArray) { ++edited; }});
    display->setImageData(QByteArray("\x89PNG\r\n\x1a\n but nothing after", 27));
    display->setEditing(QStringLiteral("rectangle"), 4, Qt::red);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(display->image().isNull());
    EXPECT_TRUE(display->imageRect().isEmpty());
    QTest::mouseClick(display, Qt::LeftButton, {}, QPoint(400, 300));
    runTask(display->exportEditedImage());
    EXPECT_EQ(edited, 0);
    EXPECT_TRUE(display->editor()->elements().isEmpty());
}

}  // namespace
