#pragma once
// The graduated ruler beside the design page, with a hairline that follows
// the mouse.

#include <QWidget>

enum TRulerDir { rdTop, rdLeft, rdRight, rdBottom };
enum TRulerUnit { ruCenti, ruMilli, ruInch, ruNone };

class TQELDesigRuler : public QWidget {
    Q_OBJECT
public:
    explicit TQELDesigRuler(QWidget* parent = nullptr);

    void SetDirection(TRulerDir d);
    void SetUnits(TRulerUnit u);
    int Scale() const { return m_scale; }
    // Values of 0 or less are ignored.
    void SetScale(int scale);
    void SetHairLine(bool on);
    int HairLinePos() const { return m_hairPos; }
    // Moves the hairline; -1 hides it.
    void SetHairLinePos(int pos);

    // The unit step in pixels, and the factor it was multiplied by, as the
    // next painting works them out.
    double Step();
    double Factor() const { return m_factor; }
    // The screen's pixels per inch.
    static constexpr int PixelsPerInch = 96;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QFont rulerFont() const;
    int bandDepth() const;
    QRect band() const;
    QPoint at(double along, int fromEdge) const;
    void drawHairLine(class QPainter& p);

    TRulerDir m_dir = rdTop;
    TRulerUnit m_units = ruCenti;
    int m_scale = 100;
    bool m_hairLine = false;
    int m_hairPos = -1;
    double m_factor = 1;
    bool m_hairUpdate = false;
};
