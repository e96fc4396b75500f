#pragma once
// Small builders the windows share, the date field and the program's
// keyboard conventions.

#include <QDateEdit>
#include <QString>

class QApplication;
class QBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace plat {

// A push button named `name` at the end of `bar`; Enter in the window does
// not press it, Enter on the button itself does.
QPushButton* addButton(QWidget* owner, QBoxLayout* bar, const char* name, const QString& caption);
// The caption as UTF-8 text.
QPushButton* addButton(QWidget* owner, QBoxLayout* bar, const char* name, const char* caption);

// The date field of every window: "YYYY-MM-DD" with a calendar. Entering
// it, by keys or by a click, puts the caret on the year; a date typed in full
// ("2026-12-01", "1990-05-12") is taken as typed, a separator after a
// section that is full moving on by itself; Tab leaves the field instead of
// walking its sections.
class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);
    explicit DateEdit(const QDate& date, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void selectYear();
    bool movedOn_ = false; // the last digit filled its section
    int clickState_ = 0; // a click giving the focus, until its release
};

// A click that gives the text field the focus selects its text whole, as Tab
// does, so what is typed next replaces it; later clicks place the caret.
void selectAllOnFocusClick(QLineEdit* edit);

// The window's Tab chain with its fields first and its push buttons after
// them, each part in the order it had; a compound field (a date, a combo
// box) moves whole. A window that gives the focus to none and would open on
// a button opens on its first field.
void putFieldsBeforeButtons(QWidget* window);

// The program's keyboard conventions, for every window: a dialog's fields
// come before its buttons in the Tab chain (putFieldsBeforeButtons, each
// time it shows); a line edit given the focus by the program (an Enter
// chain, a window's first field) or by Tab gets its text selected, so
// typing replaces it; the focus frame is drawn however the focus came (an
// Enter chain's move too), as after Tab; Enter on a focused push button
// presses it, as Space does, except in a window that takes Enter itself
// (takeEnterInWindow); Alt with a key that types, when no command took it,
// types nothing.
void installKeyboardConventions(QApplication* app);

// Every label of the program (message boxes, input boxes, status texts and
// windows alike) shows its text as plain text, tags and all.
void installPlainTextLabels(QApplication* app);

// Enter anywhere in the window, on a focused button too, goes to the
// window's own key handling.
void takeEnterInWindow(QWidget* window);

// Qt's own Chinese translations, a few of our own for what they lack, and
// the Chinese locale, so the standard dialogs (input box, file and print
// dialogs, calendar) speak Chinese.
// False when the translation file was not found.
bool installChineseQt(QApplication* app);

} // namespace plat
