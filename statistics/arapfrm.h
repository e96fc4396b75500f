#pragma once
// Receivables and payables by partner: one level of the partner tree with
// each subtree's current receivable and payable, and the receivable or
// payable ledger of a partner (or a folder's subtree) over the query dates
// with the balance before them and a running balance.

#include "common/querycondition.h"
#include "query/billrowlist.h"
#include "query/treelevel.h"

class QLabel;
class QPushButton;

class TBtypeArApFrm : public TTreeLevelFrm {
    Q_OBJECT

public:
    explicit TBtypeArApFrm(QWidget* parent = nullptr);

    QPushButton* btnmodify = nullptr; // "明细账本&M"

    // "明细账本&M": the ledger-choice dialog, then the ledger of the row.
    void Ledger();
    // A parent that is not found (an empty code included) closes the window.
    void LevelUp() override;

protected:
    void LeafAction() override { Ledger(); }
    void LevelLoaded() override;
    std::vector<std::pair<QString, QString>> PrintPairs() const override;
};

class TBtypeArApDetailFrm : public TBillRowListFrm {
    Q_OBJECT

public:
    // ledgerKind: "AR" the receivable ledger, anything else the payable one;
    // the dates bound its rows.
    TBtypeArApDetailFrm(QWidget* parent, const QString& ledgerKind, const QueryCondition& dates);

    // Set by the opener before showing: the partner's tree code (a folder
    // covers its whole subtree).
    QString BtypeId;
    const QString LedgerKind;
    QueryCondition Dates;

    QLabel* labbtype = nullptr;
    QLabel* labtotal = nullptr;         // the balance at the begin date
    QPushButton* btnShowBill = nullptr; // "查看单据&S"
    QPushButton* btnPrint = nullptr;    // "打印&P"
    QPushButton* btnClose = nullptr;    // "关闭&X"

    bool Receivable() const { return LedgerKind == QLatin1String("AR"); }

protected:
    bool Opening() override;
    // The red filter reloads titles, widths and rows.
    void FilterChanged() override { FormShow(); }
    std::vector<std::pair<QString, QString>> PrintPairs() const override;
};

// The ledger of a partner over the dates, shown modally; name is the
// label's text.
void ShowArApLedger(QWidget* owner, const QString& btypeId, const QString& ledgerKind, const QString& name,
                    const QueryCondition& dates);
// The ledger-choice dialog and, when confirmed, the ledger it chose of the
// partner; the name gets six blanks.
void OpenArApLedger(QWidget* owner, const QString& btypeId, const QString& name);
