#pragma once
// The base of every window of the program: keeps the window on the primary
// screen each time it is shown, paints the light-to-dark gradient behind
// the controls, and opens the help with F1.

#include <QDialog>
#include <QRect>

#include "app/Anchors.h"

namespace tamarack {

// Where a window goes so that it fits on a screen of ScreenSize: no wider
// or higher than the screen, and back to the left or top edge when it
// reaches beyond the right or bottom one.
QRect KeptOnScreen(QRect Window, QSize ScreenSize);

class TBaseForm : public QDialog {
    Q_OBJECT
public:
    explicit TBaseForm(QWidget* AOwner);

protected:
    // Runs once, the first time the window is activated.
    virtual void DoFirstActivate() {}

    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

    TAnchors Anchors;

private:
    void KeepOnScreen();
    void SetDisabledEditorColour();

    bool FFirstActivate = true;
};

} // namespace tamarack
