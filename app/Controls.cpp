/*
 * Factory functions that create a child widget on Parent, give it an object name for lookup and
 * place it at a fixed spot. Labels size themselves to their text through adjustSize, so the text
 * has to be set before that call. Picture buttons take an explicit rectangle instead.
 */
#include "app/Controls.h"

#include "app/UrlLbl.h"

#include <QLabel>
#include <QToolButton>

namespace tamarack {

QLabel* NewLabel(QWidget* Parent, const QString& Name, int X, int Y, const QString& Text)
{
    auto* label = new QLabel(Text, Parent);
    label->setObjectName(Name);
    label->move(X, Y);
    label->adjustSize();
    return label;
}

TUrlLbl* NewUrlLabel(QWidget* Parent, const QString& Name, int X, int Y, const QString& Text)
{
    auto* label = new TUrlLbl(Parent);
    label->setObjectName(Name);
    label->setText(Text);
    label->move(X, Y);
    label->adjustSize();
    return label;
}

QToolButton* NewImageButton(QWidget* Parent, const QString& Name, const QRect& Place, const QIcon& Picture,
                            const QString& Hint)
{
    auto* button = new QToolButton(Parent);
    button->setObjectName(Name);
    button->setGeometry(Place);
    button->setAutoRaise(true);
    // Reached with Tab like any button: a picture is no reason to need the mouse.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIcon(Picture);
    button->setToolTip(Hint);
    // The hint also serves as the accessible name, because the button shows only a picture and has
    // no text of its own.
    button->setAccessibleName(Hint);
    return button;
}

} // namespace tamarack
