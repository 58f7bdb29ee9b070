/*
 * Keeps each recorded control at a fixed distance from the parent edges it is anchored to. Add
 * stores the control's geometry and its parent's size at that moment. Apply recomputes every
 * geometry from those stored values plus the parent's growth since then, so each call starts again
 * from the design values rather than from the last result.
 */
#include "app/Anchors.h"

#include <QWidget>

namespace tamarack {

namespace {

// One axis: the start and length for a parent grown by Growth.
void Follow(bool Start, bool End, int Growth, int& Position, int& Length)
{
    // Anchored on both sides, the control widens by the growth. Anchored only at the end, it
    // shifts by the growth. Anchored only at the start, or on neither side, it stays put. Example:
    // the parent grows from 400 to 500 wide, so a right-only control at x 300 moves to x 400.
    if (Start && End)
        Length += Growth;
    else if (End)
        Position += Growth;
}

} // namespace

void TAnchors::Add(QWidget* Control, Qt::Edges Edges)
{
    // Control must already have a parent widget, because its size at this moment is the reference
    // that Apply measures growth against.
    FControls.append({Control, Edges, Control->geometry(), Control->parentWidget()->size()});
}

void TAnchors::Apply() const
{
    for (const TAnchored& anchored : FControls) {
        const QSize parentSize = anchored.Control->parentWidget()->size();
        int x = anchored.DesignRect.x(), width = anchored.DesignRect.width();
        int y = anchored.DesignRect.y(), height = anchored.DesignRect.height();
        Follow(anchored.Edges.testFlag(Qt::LeftEdge), anchored.Edges.testFlag(Qt::RightEdge),
               parentSize.width() - anchored.DesignParentSize.width(), x, width);
        Follow(anchored.Edges.testFlag(Qt::TopEdge), anchored.Edges.testFlag(Qt::BottomEdge),
               parentSize.height() - anchored.DesignParentSize.height(), y, height);
        anchored.Control->setGeometry(x, y, width, height);
    }
}

} // namespace tamarack
