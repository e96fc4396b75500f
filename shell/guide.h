#pragma once
// The setup guide "操作向导" and the About box "版本信息".

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TGuideFrm : public QDialog {
    Q_OBJECT
public:
    explicit TGuideFrm(QWidget* parent = nullptr);

    void NextClick();
    void PrevClick();
    void GoClick();
    QString CurrentStep() const;

    QTreeWidget* trv;
    QLabel* Rlbl;
    QLabel* Rlbl1;
    QLabel* Rlbl2;
    QPlainTextEdit* mmo1;
    QPushButton* btnUp;
    QPushButton* btnDown;
    QPushButton* BtnGo;
    QPushButton* XPButton1;
    QPushButton* btnClose;

private:
    void ShowStep();
    QList<QTreeWidgetItem*> order_;
};

class TAboutFrm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget* parent = nullptr);
    QLabel* LblVersion;
};

// A month calendar of our own for the menu item "日  历".
class TCalendarFrm : public QDialog {
    Q_OBJECT
public:
    explicit TCalendarFrm(QWidget* parent = nullptr);
};
