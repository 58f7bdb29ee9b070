#pragma once
// Controls placed at fixed positions, as the windows' layouts give them.

#include <QIcon>
#include <QRect>
#include <QString>

class QLabel;
class QToolButton;
class QWidget;

namespace tamarack {

class TUrlLbl;

// A label sized to its text at X, Y.
QLabel* NewLabel(QWidget* Parent, const QString& Name, int X, int Y, const QString& Text = QString());
TUrlLbl* NewUrlLabel(QWidget* Parent, const QString& Name, int X, int Y, const QString& Text);
// A flat picture button with a hint, which is also its accessible name; it
// takes the keyboard focus.
QToolButton* NewImageButton(QWidget* Parent, const QString& Name, const QRect& Place, const QIcon& Picture,
                            const QString& Hint);

} // namespace tamarack
