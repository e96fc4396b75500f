#pragma once
// Two edits of the library's dialogs: an edit with a drop button that runs
// the owner's action or looks the text up in a statement of the database
// (TQELListEdit), and a flat numeric edit with fixed decimals and a range
// (TQELFloatEdit).

#include "qelflat.h"
#include "platform/db.h"

#include <QFrame>
#include <QFont>
#include <QPointer>
#include <functional>

class QTableWidget;
class QToolButton;

// A statement of the database with named parameters: Params names the
// statement's '?' in order; Values holds their values. Open runs it and
// keeps its rows.
class TQelLookupQuery {
public:
    plat::Database* Db = nullptr;
    QString Sql;
    QStringList Params;
    QVariantList Values;
    int Tag = 0;

    // The statement's column names (without running it for rows).
    QStringList FieldNames() const;
    bool HasField(const QString& name) const;
    bool HasParam(const QString& name) const;
    void SetParam(const QString& name, const QVariant& value);
    void Open();
    void Close() { m_rows = {}; m_open = false; }
    bool IsOpen() const { return m_open; }
    const plat::Rows& Rows() const { return m_rows; }
    int RecordCount() const { return m_rows.count(); }
    // The value of the named field (case-insensitive) in a record.
    QString FieldText(int record, const QString& field) const;

private:
    plat::Rows m_rows;
    bool m_open = false;
};

enum TQelOpWay { owDbClick, owClick };

class TfrmQelEdList;

class TQELListEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TQELListEdit(QWidget* parent = nullptr);
    ~TQELListEdit() override;

    int BtnWidth() const { return m_btnWidth; }
    TQelLookupQuery* HelpQuery() const { return m_query; }
    // Clears ResultFieldName and ParamName that the query lacks, with a warning.
    void SetHelpQuery(TQelLookupQuery* query);
    QString ResultFieldName() const { return m_resultField; }
    // Refused with "该字段不存在!" when the query lacks the field.
    void SetResultFieldName(const QString& name);
    QString ParamName() const { return m_paramName; }
    // Refused with "该参数不存在!" when the query lacks the parameter.
    void SetParamName(const QString& name);
    QString QryMask = QStringLiteral("%");
    int GridWidth = 320;
    int GridHeight = 200;
    bool GridResize = false;
    QColor GridColor, FixColor;
    bool DefaultFont = true;
    QFont DlgFont, GridFont, TitleFont;
    TQelOpWay OpWay = owDbClick;
    bool vHighSel = false;
    QColor vSelColor;
    bool CanPulldown() const { return m_edited || text().isEmpty(); }
    bool PullDowned() const { return m_list != nullptr; }
    bool Edited() const { return m_edited; }

    std::function<void(TQELListEdit*)> OnBtnClick;
    std::function<void(TQelLookupQuery*)> OnAfterGetData;
    std::function<void(TQelLookupQuery*)> OnBeforQueryOpen;
    std::function<void()> OnGridSetColor;
    // Replaces the button action on Enter when set.
    std::function<void(QKeyEvent*)> OnKeyPress;

    void SetIntValue(int v) { setText(QString::number(v)); }
    int GetIntValue() const;
    // Sets ButtonOpened and runs the button action.
    void DropDown();
    // Nothing when read-only; OnBtnClick when set; else the lookup.
    void ButtonAction();
    QToolButton* Button() const { return m_button; }
    TfrmQelEdList* ListWindow() const { return m_list; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    friend class TfrmQelEdList;
    void lookup();
    void layoutButton();
    void listClosed(bool taken);
    QToolButton* m_button;
    int m_btnWidth;
    QPointer<TfrmQelEdList> m_list;
    TQelLookupQuery* m_query = nullptr;
    QString m_resultField, m_paramName;
    bool m_edited = false, m_buttonOpened = false, m_keyDown = false;
};

// The drop-down list of a lookup: the query's records in a grid.
class TfrmQelEdList : public QFrame {
    Q_OBJECT
public:
    TfrmQelEdList(TQELListEdit* edit, TQelLookupQuery* query);
    ~TfrmQelEdList() override;
    QTableWidget* UpDBGrid;
    // Copies the current record's field into the edit and closes.
    void Take();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QPointer<TQELListEdit> m_edit;
    TQelLookupQuery* m_query;
    QString m_field;
    TQelOpWay m_way;
};

// A flat edit for numbers: keystrokes are filtered against the text they
// would give, the value keeps Digits decimals and stays within Min .. Max.
class TQELFloatEdit : public TQelFlatEdit {
    Q_OBJECT
public:
    explicit TQELFloatEdit(QWidget* parent = nullptr);

    int Digits() const { return m_digits; }
    void SetDigits(int v);
    double Value() const;
    void SetValue(double v);
    double Min() const { return m_min; }
    void SetMin(double v);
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
    double m_min = 0, m_max = 99999999.9;
    QChar m_sep;
    double m_entered = 0;
    bool m_checking = false;
};
