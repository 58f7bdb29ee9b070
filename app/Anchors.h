#pragma once
// Fixed-position layouts whose controls follow the edges of their parent
// they are anchored to, as the windows' layouts place them.

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

namespace tamarack {

class TAnchors {
public:
    // Records Control where it is now, inside a parent of its current size.
    // Anchored to left and right it stretches; only to the right it moves.
    void Add(QWidget* Control, Qt::Edges Edges);
    // Moves and stretches every control for its parent's new size, in the
    // order they were added (a panel before what lies on it).
    void Apply() const;

private:
    struct TAnchored {
        QWidget* Control;
        Qt::Edges Edges;
        QRect DesignRect;
        QSize DesignParentSize;
    };
    QList<TAnchored> FControls;
};

} // namespace tamarack
