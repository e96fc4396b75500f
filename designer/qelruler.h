#pragma once
// The graduated ruler beside the design page, with a hairline that follows
// the mouse.

#include <QWidget>

enum TRulerDir { rdTop, rdLeft, rdRight, rdBottom };
enum TRulerUnit { ruCenti, ruMilli, ruInch, ruNone };
enum THairLineStyle { hlsLine, hlsRect };

class TQELDesigRuler : public QWidget {
    Q_OBJECT
public:
    explicit TQELDesigRuler(QWidget* parent = nullptr);

    TRulerDir Direction() const { return m_dir; }
    void SetDirection(TRulerDir d);
    TRulerUnit Units() const { return m_units; }
    void SetUnits(TRulerUnit u);
    int Scale() const { return m_scale; }
    // Values of 0 or less are ignored.
    void SetScale(int scale);
    bool Flat() const { return m_flat; }
    void SetFlat(bool on);
    bool HairLine() const { return m_hairLine; }
    void SetHairLine(bool on);
    int HairLinePos() const { return m_hairPos; }
    // Moves the hairline; -1 hides it.
    void SetHairLinePos(int pos);
    THairLineStyle HairLineStyle() const { return m_hairStyle; }
    void SetHairLineStyle(THairLineStyle s);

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
    bool m_flat = false;
    bool m_hairLine = false;
    int m_hairPos = -1;
    THairLineStyle m_hairStyle = hlsLine;
    double m_factor = 1;
    bool m_hairUpdate = false;
};
