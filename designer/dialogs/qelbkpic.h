#pragma once
// The background picture dialog and the tips dialog.

#include "report/model/qelpicture.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TQELFloatEdit;
class TQelDesignerBase;

// "插入背景图片": the picture, how it is placed (0 tiled, 1 stretched, 2 at
// the position) and the position in millimetres.
class TQelBkPicEditor : public QDialog {
    Q_OBJECT
public:
    explicit TQelBkPicEditor(QWidget* parent = nullptr);

    TQelPicture Picture;
    void SetPicture(const TQelPicture& picture);
    // True while the picture is shown shrunk to the panel.
    bool Stretched() const { return m_stretched; }

    QLabel* Image1;
    QPushButton *BtnLoad, *BtnSave, *BtnClear, *BtnOk, *BtnCancel;
    QComboBox* cbx1;
    QGroupBox* GBPos;
    TQELFloatEdit *edX, *edY;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void showPicture();
    void modeChanged();
    void load();
    void saveAs();
    bool m_stretched = false;
};

// The designer's command: the dialog filled from the shown page; on OK one
// undo step "设置背景图片" and the page's background, mode and position.
bool QelEditBackground(TQelDesignerBase& designer);

struct TQelTipItem {
    QString Title;
    QStringList Text;
};

class TQelTips {
public:
    // The built-in tips in their order.
    TQelTips();
    int Count() const { return int(m_items.size()); }
    const TQelTipItem& Items(int index) const { return m_items.at(index); }

private:
    QList<TQelTipItem> m_items;
};

// "小技巧": one tip at a time, paging and a keyword search.
class TQelTipForm : public QDialog {
    Q_OBJECT
public:
    // The first tip shown is drawn at random.
    explicit TQelTipForm(QWidget* parent = nullptr);

    void ShowTip(int index);
    int TipIndex() const { return m_index; }

    QLabel* TitleLabel;
    QPlainTextEdit* Memo;
    QPushButton *BtnPrior, *BtnNext, *BtnClose, *BtnFind;
    QToolButton* BtnFindNext;
    QLineEdit* EdFind;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    int findFrom(int pos) const;
    void findFirst();
    void findNext();
    TQelTips m_tips;
    int m_index = -1;
    int m_searchPos = -1;
    QString m_keyword;
};
