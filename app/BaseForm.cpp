/*
 * Gives each window its shared behaviour through Qt's event overrides. Every show clamps the
 * window to the primary screen and greys disabled combo boxes. Painting fills the window with a
 * vertical blue gradient, and resizing re-applies the anchors. F1 opens help, and Escape is passed
 * on unhandled. Subclasses register their controls in Anchors and may override DoFirstActivate,
 * which event calls on the first activation only.
 */
#include "app/BaseForm.h"

#include "app/Globals.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace tamarack {

namespace {

// The light and the dark end of the background gradient: a soft blue.
const QColor GradientTop(227, 239, 255);
const QColor GradientBottom(163, 194, 245);
// Disabled editors: light grey instead of the button colour.
const QColor DisabledEditor(240, 240, 240);

} // namespace

// The size is clamped first, so the position checks see the final size. Example: a 900-wide window
// at x 300 on a 1024-wide screen keeps its width, but 300 + 900 exceeds 1024, so it moves to x 0.
// Only the screen's size is used, and the screen is taken to start at 0, 0.
QRect KeptOnScreen(QRect Window, QSize ScreenSize)
{
    if (Window.width() > ScreenSize.width())
        Window.setWidth(ScreenSize.width());
    if (Window.height() > ScreenSize.height())
        Window.setHeight(ScreenSize.height());
    if (Window.x() + Window.width() > ScreenSize.width())
        Window.moveLeft(0);
    if (Window.y() + Window.height() > ScreenSize.height())
        Window.moveTop(0);
    return Window;
}

TBaseForm::TBaseForm(QWidget* AOwner) : QDialog(AOwner)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The controls are placed for a small 8-point font.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
}

bool TBaseForm::event(QEvent* Event)
{
    // The flag is cleared before the call, so an activation raised from inside DoFirstActivate
    // does not run it a second time.
    if (Event->type() == QEvent::WindowActivate && FFirstActivate) {
        FFirstActivate = false;
        DoFirstActivate();
    }
    return QDialog::event(Event);
}

void TBaseForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    KeepOnScreen();
    SetDisabledEditorColour();
}

void TBaseForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, GradientTop);
    gradient.setColorAt(1, GradientBottom);
    painter.fillRect(rect(), gradient);
}

void TBaseForm::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    Anchors.Apply();
}

void TBaseForm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_F1) {
        ShowHelp(this);
        return;
    }
    // No button of these windows is the cancel button: Escape closes nothing.
    if (Event->key() == Qt::Key_Escape) {
        // Ignoring the key keeps it from QDialog's handler, which would reject the dialog on
        // Escape, and lets it travel on to the parent.
        Event->ignore();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TBaseForm::KeepOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Maximised and minimised windows keep the geometry the window system gave them.
    if (screen == nullptr || isMaximized() || isMinimized())
        return;
    const QRect kept = KeptOnScreen(QRect(pos(), size()), screen->size());
    if (kept.size() != size())
        resize(kept.size());
    if (kept.topLeft() != pos())
        move(kept.topLeft());
}

void TBaseForm::SetDisabledEditorColour()
{
    for (QComboBox* editor : findChildren<QComboBox*>()) {
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Disabled, QPalette::Base, DisabledEditor);
        editor->setPalette(palette);
    }
}

} // namespace tamarack
