#pragma once
// TR3DLabel: a label whose caption stands raised: drawn once in a light
// colour, once in a shadow colour two pixels down and right, and once in the
// font's colour between them. Main thread only.
#include <QColor>
#include <QLabel>

namespace ui {

class TR3DLabel : public QLabel {
    Q_OBJECT
public:
    explicit TR3DLabel(QWidget* parent = nullptr);
    TR3DLabel(const QString& caption, QWidget* parent = nullptr);

    QColor ColorFront() const { return colorFront_; }
    void SetColorFront(const QColor& c);
    QColor ColorBackGround() const { return colorBackGround_; }
    void SetColorBackGround(const QColor& c);
    // A transparent label leaves its background and the standard caption
    // visible under the three layers; an opaque one covers them with Color.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    QColor Color() const;
    void SetColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colorFront_{192, 192, 192};
    QColor colorBackGround_{128, 128, 128};
    bool transparent_ = false;
};

} // namespace ui
