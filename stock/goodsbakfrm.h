#pragma once
// Stock snapshots: the routine that writes one, the list that creates,
// deletes and opens them, and the view that browses one snapshot over the
// goods tree.

#include "query/treelevel.h"

// Writes one snapshot of the current stock with its comment, in one
// transaction; a database error rolls it back and is thrown.
void BackupGoodsStock(const QString& comment);

class TGoodsstockBakFrm : public TTreeLevelFrm {
    Q_OBJECT

public:
    explicit TGoodsstockBakFrm(QWidget* parent = nullptr);

    QString BakId; // the snapshot shown, set by the opener
    // The warehouse prefix; "0" stands for every warehouse.
    QString KtypeId = QStringLiteral("0");

    QLabel* LabKtype = nullptr;         // "全部仓库      "
    QPushButton* btnSelKtype = nullptr; // "选择仓库&S"

    void FormShow() override;
    void ChooseKtype(); // "选择仓库&S"

protected:
    std::vector<std::pair<QString, QString>> PrintPairs() const override;

private:
    static TreeLevelDesc description(TGoodsstockBakFrm* self);
};

class TGoodsstockBakSelectFrm : public QDialog {
    Q_OBJECT

public:
    explicit TGoodsstockBakSelectFrm(QWidget* parent = nullptr);

    plat::StringGrid* sg = nullptr;
    QPushButton* btnCreate = nullptr; // "创建备份&M"
    QPushButton* btnDelete = nullptr; // "删除备份&D"
    QPushButton* btnView = nullptr;   // "查看库存&S"
    QPushButton* btnClose = nullptr;  // "关闭&X"

    void LoadList();
    void CreateBak(); // "创建备份&M"
    void DeleteBak(); // "删除备份&D"
    void ViewBak();   // "查看库存&S" and a double-click

private:
    QString currentBakId() const;
};
