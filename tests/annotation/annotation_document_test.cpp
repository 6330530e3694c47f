/*
 * Drives an annotation document through scripted edits and checks the list, history, selection and
 * signals it ends with, then checks the images and PNG bytes exported from it. The edit scripts
 * run on a fresh document whose signals are counted from before the first step. The export tests
 * lay a computed pattern under the drawing, so that a painted pixel can be told from an untouched
 * one at known coordinates. Exports are coroutines, and their results are read once runTask has
 * brought them to an end.
 */
#include "element_printing.h"

#include "features/editor/annotation_document.h"
#include "features/editor/annotation_export.h"
#include "features/editor/drawing_type.h"

#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <functional>
#include <vector>

using namespace kestrum::app;
using kestrum::test::runTask;

namespace {

constexpr QRgb red = 0xFFF44336;

// A rectangle whose relative start x tells it apart.
DrawingElement rect(double x)
{
    // Coordinates are fractions of the image: rect(0.1) spans x 0.1 to 0.2 and y 0.1 to 0.2.
    // Everything but x is fixed, so two calls with the same x give equal elements.
    return DrawingElement(DrawingType::rectangle, {x, 0.1}, {x + 0.1, 0.2}, 4, QColor(red));
}

// The start x of each element in list order, so that one comparison checks count, identity and
// order. The doubles are compared exactly, which works because tests expect the same literals they
// gave to rect.
QList<double> xs(const AnnotationDocument& document)
{
    QList<double> result;
    for (const DrawingElement& e : document.elements())
        result.append(e.startPoint().x());
    return result;
}

// What a document announces while a test drives it.
struct Announcements {
    int changed = 0;
    int historyChanged = 0;
    int edited = 0;

    explicit Announcements(AnnotationDocument& document)
    {
        // The lambdas capture this and are connected without a context object, so Qt does not
        // disconnect them when the counters go. An instance must therefore stay at its address,
        // and the document must not emit after it is gone.
        QObject::connect(&document, &AnnotationDocument::changed, [this] { ++changed; });
        QObject::connect(&document, &AnnotationDocument::historyChanged, [this] { ++historyChanged; });
        QObject::connect(&document, &AnnotationDocument::edited, [this] { ++edited; });
    }
};

using Step = std::function<void(AnnotationDocument&)>;

// One scenario: steps run in order on an empty document, and the remaining fields give the state
// expected after the last of them, not in between.
struct Operations {
    const char* name;
    std::vector<Step> steps;
    QList<double> elements;
    bool canUndo;
    bool canRedo;
    // Index into the list, or none when nothing is selected.
    std::optional<qsizetype> selected;
    // How often the annotated image changed through an edit: when an export is due.
    int edited;
};

const Step add1 = [](AnnotationDocument& d) { d.addElement(rect(0.1)); };
const Step add2 = [](AnnotationDocument& d) { d.addElement(rect(0.2)); };
const Step undo = [](AnnotationDocument& d) { d.undo(); };
const Step redo = [](AnnotationDocument& d) { d.redo(); };
// Indexes count from 0, so this selects the second element and needs two adds before it.
const Step select1 = [](AnnotationDocument& d) { d.select(1); };
// A drag of the first element shown live, then recorded as one modification.
const Step move1To5 = [](AnnotationDocument& d) {
    // A copy, taken before the replacement: it is the old state that undo has to bring back, and
    // after the next line the document no longer holds it.
    const DrawingElement before = d.elements().at(0);
    d.replaceElement(0, rect(0.5));
    // This call, not the live replacement, makes the history entry and the edit: add1 and this
    // step together count 2 edits, though the list was touched three times.
    d.recordModification(0, before);
};

class DocumentOperations : public ::testing::TestWithParam<Operations> {};

TEST_P(DocumentOperations, LeaveTheListHistorySelectionAndAnnouncementsAsExpected)
{
    const Operations& c = GetParam();
    AnnotationDocument document;
    Announcements heard(document);
    for (const Step& step : c.steps)
        step(document);
    EXPECT_EQ(xs(document), c.elements);
    EXPECT_EQ(document.canUndo(), c.canUndo);
    EXPECT_EQ(document.canRedo(), c.canRedo);
    EXPECT_EQ(document.selectedIndex(), c.selected);
    EXPECT_EQ(heard.edited, c.edited);
    // Just edited is compared exactly; the other two signals need only have fired. Where no edit
    // is expected, nothing is asserted about them, since a live change may still announce itself.
    if (c.edited > 0) {
        EXPECT_GT(heard.changed, 0);
        EXPECT_GT(heard.historyChanged, 0);
    }
}

// Undo and redo count as edits when they change something. In "a new add drops the redo", two
// adds, an undo and another add make 4, and the last redo finds nothing and adds none. Clearing
// leaves the count at the 2 of its adds, and a removal past the end leaves it at 1.
INSTANTIATE_TEST_SUITE_P(
    Document, DocumentOperations,
    ::testing::Values(
        Operations{"nothing", {}, {}, false, false, std::nullopt, 0},
        Operations{"undo and redo with nothing recorded", {undo, redo}, {}, false, false, std::nullopt, 0},
        Operations{"two adds", {add1, add2}, {0.1, 0.2}, true, false, std::nullopt, 2},
        Operations{"add, undo", {add1, add2, undo}, {0.1}, true, true, std::nullopt, 3},
        Operations{"add, undo, redo", {add1, add2, undo, redo}, {0.1, 0.2}, true, false, std::nullopt, 4},
        Operations{"a new add drops the redo", {add1, add2, undo, add2, redo}, {0.1, 0.2}, true, false,
                   std::nullopt, 4},
        Operations{"a move is one step", {add1, move1To5}, {0.5}, true, false, std::nullopt, 2},
        Operations{"undoing a move puts it back", {add1, move1To5, undo}, {0.1}, true, true, std::nullopt, 3},
        Operations{"redoing a move", {add1, move1To5, undo, redo}, {0.5}, true, false, std::nullopt, 4},
        Operations{"a live change alone records nothing",
                   {[](AnnotationDocument& d) { d.setElements({rect(0.1)}); },
                    [](AnnotationDocument& d) { d.replaceElement(0, rect(0.3)); }},
                   {0.3}, false, false, std::nullopt, 0},
        Operations{"selecting", {add1, add2, select1}, {0.1, 0.2}, true, false, 1, 2},
        Operations{"removing the selection",
                   {add1, add2, select1, [](AnnotationDocument& d) { EXPECT_TRUE(d.removeElement(1)); }},
                   {0.1}, true, false, std::nullopt, 3},
        Operations{"undoing a removal", {add1, add2, [](AnnotationDocument& d) { d.removeElement(0); }, undo},
                   {0.1, 0.2}, true, true, std::nullopt, 4},
        Operations{"removing past the end does nothing",
                   {add1, [](AnnotationDocument& d) { EXPECT_FALSE(d.removeElement(3)); }}, {0.1}, true, false,
                   std::nullopt, 1},
        Operations{"undo drops a selection past the end", {add1, add2, select1, undo}, {0.1}, true, true,
                   std::nullopt, 3},
        Operations{"selecting past the end selects nothing",
                   {add1, [](AnnotationDocument& d) { d.select(4); }}, {0.1}, true, false, std::nullopt, 1},
        Operations{"clearing forgets everything but is no edit",
                   {add1, add2, select1, [](AnnotationDocument& d) { d.clear(); }}, {}, false, false,
                   std::nullopt, 2}),
    [](const ::testing::TestParamInfo<Operations>& info) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, and they
        // must be unique within the suite. "add, undo" becomes "add__undo", so two names that
        // differ only in punctuation would clash.
        std::string name;
        // The cast in the loop matters because std::isalnum is undefined for negative values,
        // which a plain char may hold.
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(AnnotationDocument, TheElementBeingDrawnStaysOutOfTheListUntilItIsAdded)
{
    AnnotationDocument document;
    Announcements heard(document);
    document.setCurrentElement(rect(0.4));
    EXPECT_TRUE(document.elements().isEmpty());
    EXPECT_EQ(document.currentElement(), rect(0.4));
    // Taking hands the element over and empties the slot, so the same drawing cannot be added
    // twice.
    std::optional<DrawingElement> drawn = document.takeCurrentElement();
    EXPECT_FALSE(document.currentElement());
    document.addElement(*drawn);
    EXPECT_EQ(xs(document), QList<double>{0.4});
    EXPECT_EQ(heard.edited, 1) << "drawing is no edit until the element is added";
}

// The tool bar names its tools; the document keeps the kind.
TEST(AnnotationDocument, ToolIdentifiersBecomeKindsAndAnythingElseNoTool)
{
    // "Rectangle" maps to no tool although "rectangle" does: names are matched with regard to
    // case.
    const std::pair<QString, std::optional<DrawingType>> cases[] = {
        {"rectangle", DrawingType::rectangle}, {"circle", DrawingType::circle}, {"arrow", DrawingType::arrow},
        {"draw", DrawingType::draw},           {"mosaic", DrawingType::mosaic}, {"text", DrawingType::text},
        {"Rectangle", std::nullopt},           {"pen", std::nullopt},           {"", std::nullopt},
    };
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name.toStdString());
        // A new document for each name, so that a kind set by the previous case cannot pass for
        // this one's.
        AnnotationDocument document;
        document.setTool(drawingTypeFromName(name));
        EXPECT_EQ(document.tool(), kind);
        // The way back from kind to name is checked only for known kinds, as an empty optional
        // must not be dereferenced.
        if (kind) {
            EXPECT_EQ(drawingTypeName(*document.tool()), name);
        }
    }
}

// A capture whose every pixel differs from its neighbours.
QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // The remainders keep each channel within a byte. The pixel at (200, 300), for example, is red
    // 200, green 59 and blue 252, so a shifted or rescaled copy would not match.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 251, y % 241, (x * 7 + y * 3) % 256));
    return image;
}

// PNG is lossless, so an image decoded from such bytes can be compared pixel by pixel with its
// source.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Export {
    const char* name;
    // Where the 800 × 600 capture is shown.
    QRectF shownAt;
    bool drawingMode;
    // Capture pixels per logical pixel shown: 800 pixels across a width of 400 give 2.
    double ratio;
    // How far right of the rectangle's left edge (x 200 in the capture) its
    // 4-pixel line reaches, in the capture's pixels: half the width times the ratio.
    int reach;
};

class DocumentExport : public ::testing::TestWithParam<Export> {};

TEST_P(DocumentExport, PaintsAtTheCapturesFullResolutionAndLeavesEveryOtherPixel)
{
    const Export& c = GetParam();
    const QImage capture = pattern({800, 600});
    AnnotationDocument document;
    document.setImage(capture, png(capture));
    document.setDrawingMode(c.drawingMode);
    // From a quarter to three quarters of the image both ways, 4 logical pixels wide.
    document.addElement(DrawingElement(DrawingType::rectangle, {0.25, 0.25}, {0.75, 0.75}, 4, QColor(red)));

    // Checked before the early return below, so the ratio must hold even when drawing mode is off.
    EXPECT_DOUBLE_EQ(exportPixelRatio(document, c.shownAt), c.ratio);
    const QImage out = renderAnnotatedImage(document, c.shownAt);
    ASSERT_EQ(out.size(), capture.size()) << "always the capture's own pixel size";
    if (!c.drawingMode) {
        // QImage equality also compares the pixel format, hence the conversion to the pattern's
        // own.
        EXPECT_EQ(out.convertToFormat(QImage::Format_RGB32), capture) << "without drawing mode the bare capture";
        return;
    }
    // A quarter of 800. Row 300 lies midway between the horizontal edges at 150 and 450, so the
    // probes there meet the left edge alone.
    const int edge = 200;
    // With a reach of 4, columns 197 to 203 must be pure red, while 205 and 194, probed next, must
    // be untouched. Columns 195, 196 and 204 are left unasserted, as the line's border may be
    // blended there.
    for (int dx = -c.reach + 1; dx < c.reach; ++dx)
        EXPECT_EQ(out.pixel(edge + dx, 300), red) << dx << " pixels from the left edge";
    EXPECT_EQ(out.pixel(edge + c.reach + 1, 300), capture.pixel(edge + c.reach + 1, 300));
    EXPECT_EQ(out.pixel(edge - c.reach - 2, 300), capture.pixel(edge - c.reach - 2, 300));
    EXPECT_EQ(out.pixel(400, 300), capture.pixel(400, 300)) << "the inside of a rectangle is the capture";
    EXPECT_EQ(out.pixel(10, 10), capture.pixel(10, 10));
}

// Reach is half of 4 times the ratio: 4 at half size, 2 at full size. Without drawing mode no line
// is probed, so its 0 is never used.
INSTANTIATE_TEST_SUITE_P(Document, DocumentExport,
                         ::testing::Values(Export{"shown at half size", QRectF(0, 0, 400, 300), true, 2.0, 4},
                                           Export{"shown at full size", QRectF(0, 0, 800, 600), true, 1.0, 2},
                                           Export{"no drawing mode", QRectF(0, 0, 400, 300), false, 2.0, 0}),
                         [](const ::testing::TestParamInfo<Export>& info) {
                             // Subject to the same GoogleTest naming rule as the operations above.
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(AnnotationExporter, HandsOutTheCapturesOwnBytesWhileNothingIsPaintedOverIt)
{
    const QImage capture = pattern({320, 200});
    const QByteArray bytes = png(capture);
    AnnotationDocument document;
    document.setImage(capture, bytes);
    document.setDrawingMode(true);
    AnnotationExporter exporter;
    // Drawing mode is on but the list is empty. The result must equal the bytes given to setImage,
    // so the capture is passed through.
    EXPECT_EQ(runTask(exporter.exportImage(document, QRectF(0, 0, 160, 100))), bytes);
    EXPECT_DOUBLE_EQ(exportPixelRatio(document, std::nullopt), 1.0) << "before the image has been shown";

    document.addElement(rect(0.1));
    const std::optional<QByteArray> annotated = runTask(exporter.exportImage(document, QRectF(0, 0, 160, 100)));
    // Fatal, because the optional is dereferenced right after.
    ASSERT_TRUE(annotated);
    // Compared as decoded pixels in one common format, since the annotated image has no earlier
    // encoding to match byte for byte.
    EXPECT_EQ(QImage::fromData(*annotated, "PNG").convertToFormat(QImage::Format_RGB32),
              renderAnnotatedImage(document, QRectF(0, 0, 160, 100)).convertToFormat(QImage::Format_RGB32));
    EXPECT_FALSE(exporter.isExporting());
}

TEST(AnnotationExporter, EachExportShowsTheDocumentAsItWasWhenAsked)
{
    const QImage capture = pattern({800, 600});
    AnnotationDocument document;
    document.setImage(capture, png(capture));
    document.setDrawingMode(true);
    document.addElement(rect(0.1));
    // Rendered before the second element is added, as the reference for what the first export must
    // still show.
    const QImage before = renderAnnotatedImage(document, QRectF(0, 0, 400, 300)).convertToFormat(QImage::Format_RGB32);
    AnnotationExporter exporter;
    // Both start at once (a copy, then a save); the first waits for its
    // encoding when the document changes and the second begins.
    QCoro::Task<std::optional<QByteArray>> first = exporter.exportImage(document, QRectF(0, 0, 400, 300));
    document.addElement(rect(0.5));
    QCoro::Task<std::optional<QByteArray>> second = exporter.exportImage(document, QRectF(0, 0, 400, 300));
    // Asserted while both tasks are pending, before runTask completes either.
    EXPECT_TRUE(exporter.isExporting());
    // A QCoro task can be moved but not copied, so runTask takes each one over.
    const std::optional<QByteArray> earlier = runTask(std::move(first));
    const std::optional<QByteArray> later = runTask(std::move(second));
    ASSERT_TRUE(earlier && later);
    EXPECT_EQ(QImage::fromData(*earlier, "PNG").convertToFormat(QImage::Format_RGB32), before);
    // The document now holds both elements, so rendering it at this point gives the second
    // export's expected image.
    EXPECT_EQ(QImage::fromData(*later, "PNG").convertToFormat(QImage::Format_RGB32),
              renderAnnotatedImage(document, QRectF(0, 0, 400, 300)).convertToFormat(QImage::Format_RGB32));
    // Holds only once both exports have finished, so it has to follow both runTask calls.
    EXPECT_FALSE(exporter.isExporting());
}

}  // namespace
