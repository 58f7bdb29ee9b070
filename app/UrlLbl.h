#pragma once
// A label that looks and reacts like a link: blue and underlined with the
// hand cursor, red under the mouse, white while pressed, purple while it
// marks the active choice. It opens nothing itself; its window does.

#include <QColor>
#include <QLabel>

namespace tamarack {

class TUrlLbl : public QLabel {
    Q_OBJECT
public:
    explicit TUrlLbl(QWidget* AOwner);

    bool ActiveLbl() const { return FActiveLbl; }
    void SetActiveLbl(bool Value);
    QColor FontColorActiveLbl() const { return FFontColorActiveLbl; }
    void SetFontColorActiveLbl(const QColor& Value);
    QColor FontColorMouseDown() const { return FFontColorMouseDown; }
    void SetFontColorMouseDown(const QColor& Value);
    QColor FontColorMouseMove() const { return FFontColorMouseMove; }
    void SetFontColorMouseMove(const QColor& Value);

    // The colour the text is drawn in now.
    QColor FontColor() const;

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void SetFontColor(const QColor& Colour);
    // Stores Value in Field and repaints, only when it differs.
    void SetColourField(QColor& Field, const QColor& Value);

    bool FActiveLbl = false;
    QColor FFontColorActiveLbl{128, 0, 128};
    QColor FFontColorMouseDown{Qt::white};
    QColor FFontColorMouseMove{255, 0, 0};
    bool FMouseEnter = false;
    QColor FOldColor{0, 0, 255};
};

} // namespace tamarack
