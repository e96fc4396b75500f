#pragma once
// The library's edit widgets: a flat edit and combo box (a sunken edge only
// while hot), a combo box completing typed text from its list, the font,
// size and style boxes that keep each other in step, and a scroll control.

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <functional>

// Flat single-line edit.
class TQelFlatEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TQelFlatEdit(QWidget* parent = nullptr);
    // Focus, mouse over it.
    bool IsHot() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    bool m_mouseIn = false;
};

// Flat combo box with an 11-pixel button.
class TQelCustomComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TQelCustomComboBox(QWidget* parent = nullptr);
    bool IsHot() const;
    bool DroppedDown() const { return m_dropped; }
    void showPopup() override;
    void hidePopup() override;
    // The click event: a choice was made.
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    void placeEditor();
    void fireClick();

private:
    bool m_mouseIn = false;
    bool m_dropped = false;
};

class TQelComboBox : public TQelCustomComboBox {
    Q_OBJECT
public:
    explicit TQelComboBox(QWidget* parent = nullptr) : TQelCustomComboBox(parent)
    {
        connect(this, &QComboBox::activated, this, [this] { fireClick(); });
    }
};

// Completes typed text from its list: after a key other than backspace the
// text becomes the typed part and the rest of the first item beginning with
// it, the added part selected.
class TQelPickList : public TQelCustomComboBox {
    Q_OBJECT
public:
    explicit TQelPickList(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void complete();

private:
    bool m_completing = false;
};

// Fills its list itself when first shown (or on Rebuild); the down-arrow
// key opens the list.
class TQelProPickBox : public TQelPickList {
    Q_OBJECT
public:
    explicit TQelProPickBox(QWidget* parent = nullptr);
    // Empties and fills the list again.
    void Rebuild();

protected:
    virtual void FillList() { }
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool m_filled = false;
};

class TQelFontSizeBox;
class TQelFontOutlineBox;

// Bits of an entry of the shared font list.
enum QelFontFlags : int { ffRaster = 0xF, ffTrueType = 0x10000 };
// The screen fonts by name (sorted, no duplicates, without "Default"), each
// with its bits: raster $F; TrueType $10000 and one bit per style offered
// (1 regular, 2 bold, 4 italic, 8 bold italic). Built once.
const QList<std::pair<QString, int>>& QelFontList();

class TQelFontBox : public TQelProPickBox {
    Q_OBJECT
public:
    explicit TQelFontBox(QWidget* parent = nullptr);
    ~TQelFontBox() override;

    QFont SelFont() const { return m_font; }
    // Copies the font; shows its name, passes its style and size to the
    // linked boxes and fires OnFontChange.
    void SetSelFont(const QFont& font);
    bool TTOnly() const { return m_ttOnly; }
    void SetTTOnly(bool on);
    TQelFontOutlineBox* OutlineBox() const { return m_outline; }
    void SetOutlineBox(TQelFontOutlineBox* box);
    TQelFontSizeBox* SizeBox() const { return m_size; }
    void SetSizeBox(TQelFontSizeBox* box);
    std::function<void()> OnFontChange;

protected:
    void FillList() override;

private:
    friend class TQelFontSizeBox;
    friend class TQelFontOutlineBox;
    void fontChanged();
    QFont m_font;
    bool m_ttOnly = false;
    QPointer<TQelFontOutlineBox> m_outline;
    QPointer<TQelFontSizeBox> m_size;
};

class TQelFontSizeBox : public TQelProPickBox {
    Q_OBJECT
public:
    explicit TQelFontSizeBox(QWidget* parent = nullptr);
    ~TQelFontSizeBox() override;
    int FontSize() const { return m_fontSize; }
    // Below 1 becomes 1; shown as the text and given to the linked font box.
    void SetFontSize(int size);
    TQelFontBox* FontBox() const { return m_fontBox; }

protected:
    void FillList() override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    friend class TQelFontBox;
    void confirm();
    int m_fontSize = 0;
    QPointer<TQelFontBox> m_fontBox;
};

class TQelFontOutlineBox : public TQelProPickBox {
    Q_OBJECT
public:
    explicit TQelFontOutlineBox(QWidget* parent = nullptr);
    ~TQelFontOutlineBox() override;
    // Style bits of the library (QelFontStyle: 1 bold, 2 italic, 4
    // underline, 8 strike-out).
    int FontStyles() const { return m_styles; }
    void SetFontStyles(int styles);
    TQelFontBox* FontBox() const { return m_fontBox; }

protected:
    void FillList() override;

private:
    friend class TQelFontBox;
    int m_styles = 0;
    QPointer<TQelFontBox> m_fontBox;
};

// A control with a horizontal and a vertical scroll bar over ranges, pages
// and positions of its own; positions are held within 0 .. range - page.
class TQelScrollControl : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TQelScrollControl(QWidget* parent = nullptr);

    void SetHorzRange(int v);
    void SetHorzPage(int v);
    void SetHorzPos(int v);
    void SetVertRange(int v);
    void SetVertPage(int v);
    void SetVertPos(int v);
    int HorzRange() const { return m_h.range; }
    int HorzPage() const { return m_h.page; }
    int HorzPos() const { return m_h.pos; }
    int VertRange() const { return m_v.range; }
    int VertPage() const { return m_v.page; }
    int VertPos() const { return m_v.pos; }
    int LineStep = 1;
    int PageStep = 10;

protected:
    virtual void HorzScrolled() { }
    virtual void VertScrolled() { }
    void paintEvent(QPaintEvent* e) override;

private:
    struct Bar {
        int range = 0, page = 0, pos = 0;
    };
    void syncBar(Bar& bar, QScrollBar* sb);
    void setPos(Bar& bar, QScrollBar* sb, int v, bool horz);
    void action(Bar& bar, QScrollBar* sb, int action, bool horz);
    Bar m_h, m_v;
};
