#pragma once
// Colour and line pickers: a tool button showing its colour, a palette of
// 56 colours with an "Auto" button, a panel shown as a popup under a
// control, and the box of border line styles.

#include "report/model/qelobject.h"

#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <functional>

class TQelColorToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit TQelColorToolButton(QWidget* parent = nullptr);
    TQelColor Color() const { return m_color; }
    void SetColor(TQelColor c);
    // Pressing the drop-down arrow.
    std::function<void()> OnDropDown;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    TQelColor m_color = clBlack;
};

// The shared table of 56 colours.
const TQelColor* QelDefaultColors();

class TQelColorBox : public QWidget {
    Q_OBJECT
public:
    explicit TQelColorBox(QWidget* parent = nullptr);
    int ActiveIndex() const { return m_active; }
    void SetActiveIndex(int index);
    TQelColor GetActiveColor() const;
    void SelectColor(TQelColor c);
    // -1 for the "Auto" strip, -2 for no cell.
    int IndexAt(QPoint p) const;
    TQelColor Colors[56];
    std::function<void()> OnChange;
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    int stripHeight() const;
    QRect cellRect(int index, int cellHeight) const;
    int m_active = -1;
};

class TQelPopupPanel;

// The window that shows a panel's controls while it is open.
class TQelPopup : public QFrame {
    Q_OBJECT
public:
    explicit TQelPopup(TQelPopupPanel* panel);
    // Posts the close; carried out once.
    void CloseUp();

protected:
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    friend class TQelPopupPanel;
    void doClose();
    TQelPopupPanel* m_panel;
    bool m_closed = false;
    bool m_posted = false;
};

class TQelPopupPanel : public QFrame {
    Q_OBJECT
public:
    explicit TQelPopupPanel(QWidget* parent = nullptr);
    // Opens under the anchor: alignment 1 right edges together, 0 left.
    void Popup(QWidget* anchor, int alignment);
    void CloseUp();
    bool IsOpen() const { return m_popup != nullptr; }
    TQelPopup* OpenPopup() const { return m_popup; }
    std::function<void(TQelPopupPanel*)> OnClose;

private:
    friend class TQelPopup;
    QPointer<TQelPopup> m_popup;
};

class TQELLineStyleBox : public QFrame {
    Q_OBJECT
public:
    explicit TQELLineStyleBox(QWidget* parent = nullptr);
    struct Entry {
        quint8 Style;
        int Width;
    };
    static const Entry Entries[13];
    void SetLineColor(TQelColor c);
    int Selected() const { return m_selected; }
    void SetSelected(int index);
    // The selected entry, entry 0 when none is.
    Entry GetLineStyle() const;
    // Where an entry's sample line starts, in the client area.
    QPoint EntryPos(int index) const;
    int EntryAt(QPoint clientPos) const;
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    TQelColor m_lineColor = clBlack;
    int m_selected = 1;
};
