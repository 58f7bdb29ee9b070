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
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(Picture);
    button->setToolTip(Hint);
    return button;
}

} // namespace tamarack
