/*
 * Renders a mosaic cell as one line of text, assembled from the forms that record_text defines.
 */
#include "features/editor/mosaic_block.h"

#include "features/editor/record_text.h"

namespace kestrum::app {

QString MosaicBlock::toString() const
{
    return QStringLiteral("MosaicBlock(position: %1, color: %2, size: %3)")
        .arg(record_text::point(position), record_text::color(color), record_text::number(size));
}

}  // namespace kestrum::app
