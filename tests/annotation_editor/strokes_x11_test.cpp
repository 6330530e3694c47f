// Strokes drawn through the X server: the pointer moves faster than the
// editor repaints, so motion events queue up and arrive in bursts, as they do
// when a user flicks the mouse.

#include "editor_fixture.h"

#include "features/editor/coordinate_transformer.h"
#include "support/rig/x11_rig.h"

#include <QScreen>
#include <QWindow>

using namespace kestrum;
using app::DrawingType;

namespace {

class StrokesOnX : public test::EditorTest {
public:
    // The editor's point in root-window pixels.
    QPoint native(QPointF local) const
    {
        const QScreen* screen = window.windowHandle()->screen();
        const QPointF global = editor->mapToGlobal(local);
        const QPointF nativeOrigin = QPointF(screen->geometry().topLeft()) * screen->devicePixelRatio();
        return ((global - QPointF(screen->geometry().topLeft())) * screen->devicePixelRatio() + nativeOrigin)
            .toPoint();
    }

    // Press, move and release in one xdotool run, so that the X server has
    // every event queued before the editor reads the first one; then a move
    // away with the button up.
    void flick(QPointF from, const std::vector<QPointF>& through, QPointF away)
    {
        QStringList args{"mousemove", "--sync"};
        const QPoint start = native(from);
        args << QString::number(start.x()) << QString::number(start.y()) << "mousedown" << "1";
        for (const QPointF& p : through) {
            const QPoint n = native(p);
            args << "mousemove" << QString::number(n.x()) << QString::number(n.y());
        }
        const QPoint off = native(away);
        args << "mouseup" << "1" << "mousemove" << QString::number(off.x()) << QString::number(off.y());
        ASSERT_EQ(test::rig::run("xdotool", args), 0);
    }

    app::DrawingElement waitForOneElement()
    {
        EXPECT_TRUE(test::waitUntil([&] { return editor->elements().size() == 1; }));
        return editor->elements().value(0, app::DrawingElement(DrawingType::rectangle, {}, {}, 1, Qt::red));
    }

    QPointF abs(QPointF relative) const
    {
        return app::CoordinateTransformer::relativeToAbsolute(relative, editor->currentImageBounds());
    }
};

TEST_F(StrokesOnX, AFlickedStrokeEndsWhereTheButtonWentUpWithEveryPointOnTheWay)
{
    const struct {
        const char* tool;
    } cases[] = {{"draw"}, {"rectangle"}, {"circle"}, {"arrow"}, {"mosaic"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        editor->clearAllAnnotations();
        useTool(QString::fromLatin1(c.tool));
        flick({60, 150}, {{110, 150}, {160, 150}}, {390, 20});
        const app::DrawingElement e = waitForOneElement();
        EXPECT_NEAR(abs(e.startPoint()).x(), 60, 1);
        EXPECT_NEAR(abs(e.endPoint()).x(), 160, 1);
        EXPECT_NEAR(abs(e.endPoint()).y(), 150, 1);
        if (const std::optional<app::PointList> path = e.pathPoints()) {
            QList<double> xs;
            for (const QPointF& p : *path) {
                EXPECT_NEAR(abs(p).y(), 150, 1) << "no point of the stroke lies off its line";
                xs << std::round(abs(p).x());
            }
            EXPECT_EQ(xs, (QList<double>{60, 110, 160}));
        }
    }
}

}  // namespace
