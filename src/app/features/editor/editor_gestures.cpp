/*
 * Turns recognised gestures into calls on the text editing, the pointer interaction and the mosaic
 * strokes, and settles which of them goes first. An open text takes precedence: a tap, Escape or
 * Delete is diverted while one is being edited. A drag runs through panStart, panUpdate and
 * panEnd, with the annotation being drawn held in the document as its current element until panEnd
 * adds it to the list. Hit tests use absolute copies of the elements, converted afresh for the
 * present image bounds.
 */
#include "features/editor/editor_gestures.h"

#include "features/editor/annotation_document.h"
#include "features/editor/annotation_viewport.h"
#include "features/editor/coordinate_transformer.h"
#include "features/editor/drawing_utils.h"
#include "features/editor/interaction_mixin.h"
#include "features/editor/mosaic_mixin.h"
#include "features/editor/text_editing_mixin.h"

namespace kestrum::app {

EditorGestures::EditorGestures(AnnotationDocument& document, const AnnotationViewport& viewport,
                               InteractionMixin& interaction, TextEditingMixin& text, MosaicMixin& mosaic)
    : document_(document), viewport_(viewport), interaction_(interaction), text_(text), mosaic_(mosaic)
{
}

// The result must keep the document's order, because tap uses an index found here to look up the
// stored element.
DrawingElementList EditorGestures::absoluteElements() const
{
    return CoordinateTransformer::convertElementsToAbsolute(document_.elements(), viewport_.imageBounds());
}

bool EditorGestures::hover(QPointF position) { return interaction_.onHover(position, absoluteElements()); }

// With no elements to hit, the cursor resolves to the plain arrow whatever the position.
bool EditorGestures::leave() { return interaction_.onHover(QPointF(-1e9, -1e9), {}); }

void EditorGestures::tapDown(QPointF position)
{
    interaction_.onTapDown(position);
    text_.maybeCommitTextAt(position);
}

void EditorGestures::tap()
{
    // A tap while a text is open only saves it: nothing is selected, and the tap does not count
    // towards a double click.
    if (text_.isEditingText()) {
        text_.saveCurrentText();
        return;
    }
    const bool isDoubleClick = interaction_.registerTap();
    if (const std::optional<QPointF> p = interaction_.tapDownPosition()) {
        const DrawingElementList absolute = absoluteElements();
        bool textHit = false;
        for (qsizetype i = 0; i < absolute.size(); ++i) {
            const DrawingElement& e = absolute.at(i);
            if (e.type() != DrawingType::text || !DrawingUtils::isPointOnElementBorder(e, *p))
                continue;
            textHit = true;
            emit elementPicked(e);
            if (isDoubleClick) {
                // The editor receives the document's own record, not the absolute copy that was
                // used for the hit test.
                text_.startEditingExistingText(i, document_.elements().at(i));
                return;
            }
            break;
        }
        for (const DrawingElement& e : absolute) {
            if (e.type() != DrawingType::text && DrawingUtils::isPointOnElementBorder(e, *p)) {
                emit elementPicked(e);
                break;
            }
        }
        // With the text tool, a tap away from existing text opens a new field there and returns
        // before onTap, so this tap does not change the selection.
        if (document_.tool() == DrawingType::text && !textHit) {
            text_.startInlineTextEditing(*p);
            return;
        }
    }
    interaction_.onTap();
}

void EditorGestures::panStart(QPointF position)
{
    text_.maybeCommitTextAt(position);
    const bool mosaicTool = document_.tool() == DrawingType::mosaic;
    // Blocks left from an earlier stroke must go before the new one collects its own.
    if (mosaicTool)
        mosaic_.clearMosaicBlocks();
    interaction_.onPanStart(position, absoluteElements());
    const std::optional<DrawingElement>& current = document_.currentElement();
    // The mosaic tool does not guarantee a new stroke, since onPanStart may have picked up a shape
    // or text under the pointer. If a stroke did start, its first blocks are added at once, so
    // that the press already shows.
    if (mosaicTool && current && current->type() == DrawingType::mosaic) {
        mosaic_.addMosaicBlocksAtPosition(position);
        document_.setCurrentElement(current->copyWith({.mosaicBlocks = mosaic_.pendingMosaicBlocks()}));
    }
}

void EditorGestures::panUpdate(QPointF position)
{
    // Runs first because it moves the end point of the current element; the mosaic extension then
    // builds on that updated element.
    interaction_.onPanUpdate(position, absoluteElements());
    const std::optional<DrawingElement>& current = document_.currentElement();
    if (current && current->type() == DrawingType::mosaic) {
        if (std::optional<DrawingElement> extended = mosaic_.extendMosaicStroke(*current, position))
            document_.setCurrentElement(std::move(extended));
    }
}

bool EditorGestures::panEnd()
{
    bool drew = false;
    // A current element means the drag was drawing; otherwise it may have moved or resized
    // something, and the interaction has to close that drag.
    if (std::optional<DrawingElement> element = document_.takeCurrentElement()) {
        if (element->type() == DrawingType::mosaic)
            element = mosaic_.finishMosaicStroke(*element);
        document_.addElement(*element);
        drew = true;
    } else {
        interaction_.onPanEnd();
    }
    mosaic_.clearMosaicBlocks();
    return drew;
}

bool EditorGestures::deleteSelection()
{
    // While a text is open, Delete must not remove an annotation.
    return !text_.isEditingText() && interaction_.deleteSelectedElement();
}

bool EditorGestures::escape()
{
    // First the open text (kept, as any other way of leaving it), then the selection.
    if (text_.isEditingText()) {
        text_.saveCurrentText();
        return true;
    }
    return interaction_.deselect();
}

}  // namespace kestrum::app
