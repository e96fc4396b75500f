#pragma once
// "对象查看器": the properties of the selected report object as a grid of
// names and values, edited in place, picked from a drop-down list, toggled
// by double click or edited in a dialog. The designer window fills the rows
// and applies the committed values.

#include "report/model/qelobject.h"

#include <QColor>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

// ---- Value conversions of the rows

// The name of a colour value, or empty.
QString QelColorToName(TQelColor value);
// The value of a colour name (letter case ignored).
std::optional<TQelColor> QelNameToColor(const QString& name);

// An integer as the toolkit reads it: decimal, or hexadecimal after "$" or
// "0x". Throws plat::ConversionError.
qint32 QelStrToInt(const QString& text);
// A number in fixed format: `precision` significant digits at most and
// exactly `digits` decimals; more integer digits than `precision` give the
// general exponent form ("1.235E4").
QString QelFloatFixed(double value, int precision, int digits);

// A row's text for a value (see the kinds of TQelPropRec). Throws
// plat::ConversionError for a value its kind cannot read.
QString QelInspValueText(const QVariant& value, quint16 kind, const QStringList& enumNames,
                         const QVariantList& enumValues);
// The typed value of a row's text; an invalid QVariant for a kind that
// gives none. Throws plat::ConversionError.
QVariant QelInspTextValue(const QString& text, quint16 kind, const QStringList& enumNames,
                          const QVariantList& enumValues);

// The Chinese caption of a property name, or empty.
QString QelPropCaption(const QString& name);

// ---- The rows

class TProp {
public:
    QString Text;
    quint16 Kind = 0;
    QelPropEditor Editor;
    QStringList EnumNames;
    QVariantList EnumValues; // empty: a plain list of names
    QString Hint;
};

// The drop-down list of Boolean, colour and enumeration rows.
class TQelPopupListbox : public QListWidget {
    Q_OBJECT
public:
    explicit TQelPopupListbox(QWidget* parent = nullptr);
    // A press on this widget while the list is open closes it and goes no
    // further.
    QPointer<QWidget> Button;
    std::function<void(const QString&)> OnPick;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

class TQelInspForm;

// The surface the rows are drawn on.
class TQelInspPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TQelInspPaintBox(TQelInspForm* form);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TQelInspForm* m_form;
    bool m_dividerDrag = false;
};

// The object box: closed it shows "name: class", open the names alone.
class TQelObjectCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TQelObjectCombo(TQelInspForm* form);
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TQelInspForm* m_form;
};

class TQelInspForm : public QWidget {
    Q_OBJECT
public:
    // Owned by the designer window and floating above it.
    explicit TQelInspForm(QWidget* owner = nullptr);
    ~TQelInspForm() override;

    // ---- Filled by the designer window
    void AddProp(const QString& name, const QVariant& value, const QString& hint, const QelPropEditor& editor,
                 const QStringList& enumNames, const QVariantList& enumValues, quint16 kind);
    void ClearProps();
    QVariant GetRowValue(int index) const;
    // Lays the rows out again after they were replaced and chooses the row
    // of the property that was current.
    void UpdateRows();
    // Shows the window, rolled down.
    void ShowInspector();

    TQelObject* CurrentObject = nullptr;
    QString CurrentObjectName;
    // Set while the designer previews or prints: nothing is drawn or edited.
    bool Locked = false;

    std::function<void(int row)> OnPropertyChange;
    std::function<void(QStringList& names)> OnGetObjectNames;
    std::function<void(const QString& name)> OnSelectObject;
    std::function<void()> OnRollChanged;

    // ---- State
    int RowCount() const { return int(PropList.size()); }
    QString RowName(int index) const { return PropList.at(size_t(index)).first; }
    const TProp& Row(int index) const { return PropList.at(size_t(index)).second; }
    // The name shown for a row: its caption when aliases are on.
    QString ShownName(int index) const;
    int CurrentRow = -1;
    QString CurrentPropName;
    int RowHeight = 17;
    int NameWidth = 75; // the column divider, kept as "SplitPos"
    void SetNameWidth(int x);
    int SavedHeight = 0;
    bool RolledUp() const { return m_rolledUp; }
    // Title-bar double click.
    void ToggleRoll();

    // ---- Rows
    void SelectRow(int index);
    // The row's text becomes the text; notify fires OnPropertyChange.
    void CommitRow(int index, const QString& text, bool notify = true);
    // What a double click on the editor does.
    void EditorDoubleClick();
    // The drop-down button.
    void ToggleDropDown();
    QRect RowRect(int index) const;

    // Test hook for the colour dialog: the chosen colour, or nothing for
    // Cancel.
    static std::function<std::optional<QColor>(const QColor& initial)> ColorDialogHook;

    TQelObjectCombo* CB1;
    QScrollArea* Box;
    TQelInspPaintBox* PaintBox1;
    QLineEdit* Edit1;
    QWidget* EditPanel;
    QToolButton* EditBtn;
    QWidget* ComboPanel;
    QToolButton* ComboBtn;
    QWidget* PanelHint;
    QLabel* PropNameLabel;
    QLabel* PropCommentMem;
    TQelPopupListbox* PopupList;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    friend class TQelInspPaintBox;
    friend class TQelObjectCombo;
    void layoutForm();
    void placeEditor();
    void paintRows(QPainter& p);
    void pressRow(QPoint pos);
    void runEditor();
    void pickFromList(const QString& text);
    bool editKey(QKeyEvent* e);
    void setRowValue(const QVariant& value);
    void refillObjects();

    std::vector<std::pair<QString, TProp>> PropList;
    bool m_committing = false;
    bool m_rolledUp = false;
    QElapsedTimer m_pressTime;
    bool m_pressDouble = false; // the last editor press counted as a double click
};
