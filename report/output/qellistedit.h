#pragma once
// Two edits of the library's dialogs: an edit with a drop button that runs
// the owner's action (TQELListEdit), and a flat numeric edit with fixed
// decimals and a range (TQELFloatEdit).

#include "qelflat.h"

#include <QLineEdit>
#include <functional>

class QToolButton;

class TQELListEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TQELListEdit(QWidget* parent = nullptr);

    // The drop button, Insert, Enter and a double click run it.
    std::function<void(TQELListEdit*)> OnBtnClick;
    // Replaces the button action on Enter when set.
    std::function<void(QKeyEvent*)> OnKeyPress;

    // Nothing when read-only; else OnBtnClick.
    void ButtonAction();
    QToolButton* Button() const { return m_button; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutButton();
    QToolButton* m_button;
    int m_btnWidth;
};

// A flat edit for numbers: keystrokes are filtered against the text they
// would give, the value keeps Digits decimals and stays within 0 .. Max.
class TQELFloatEdit : public TQelFlatEdit {
    Q_OBJECT
public:
    explicit TQELFloatEdit(QWidget* parent = nullptr);

    int Digits() const { return m_digits; }
    void SetDigits(int v);
    double Value() const;
    void SetValue(double v);
    double Max() const { return m_max; }
    void SetMax(double v);
    QString ErrorMessage = QStringLiteral("[No Text]");

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void showError() const;
    QString fixed(double v) const;
    int m_digits = 1;
    static constexpr double m_min = 0; // no negative values
    double m_max = 99999999.9;
    QChar m_sep;
    double m_entered = 0;
    bool m_checking = false;
};
