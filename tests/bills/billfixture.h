#pragma once
// The delivered database with a small seed for the goods bill windows, the
// picker, the price picker and the close prompt answered by window name, and
// helpers that work a window as the user would and compare window posting
// with postdrafts.

#include "../support/fixture.h"
#include "bills/goods/goodsbill.h"
#include "common/formexit.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct PickerCall {
    QString caption, kind, filter, ktypeId;
};

class BillFixture : public ProgramFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    void setSwitch(const char* key, bool on);
    // A window of the type, shown in the mode.
    std::unique_ptr<TGoodsBillFrm> open(const QString& type, TBillFormMode mode = bfmNew,
                                        const QString& billId = QString());
    // The next picker answer: the tree code to pick, nullopt to cancel.
    void answerPicker(std::optional<QString> typeId) { picks.push_back(std::move(typeId)); }
    void pick(TGoodsBillFrm* w, QLineEdit* field, std::optional<QString> typeId);
    // Partner, employee, warehouse.
    void fillHead(TGoodsBillFrm* w, const QString& b = "00001", const QString& k = "00001");
    // The header of any goods mould: partner 00001 where it has one,
    // warehouse 00001, employee 00001, and the receiving warehouse k2 where
    // it has one.
    void fillAnyHead(TGoodsBillFrm* w, const QString& k2 = "00002");
    // Picks goods into the row of the grid as the clerk does: Enter in the
    // code cell, the picker answered (nullopt cancels it).
    void pickGoods(plat::StringGrid* g, int row, std::optional<QString> goods);
    // Double-clicks the cell of the grid on the shown window.
    void doubleClick(plat::StringGrid* g, int col, int row);
    // Picks goods into the row and types quantity and price.
    void addLine(TGoodsBillFrm* w, int row, const QString& p, const QString& qty, const QString& price);
    bool type(TGoodsBillFrm* w, int col, int row, const QString& text);
    // The window shown at the screen's size and active.
    static void shown(QWidget* w);
    // Keys to the focused widget of the active window.
    static void keys(const QString& text);
    static void key(Qt::Key k);
    // Goods picked by Enter in the code cell of the row, then the texts typed
    // into the cells Enter leads to (quantity, price, amount), each ended by
    // Enter.
    void goodsLine(TGoodsBillFrm* w, int row, const QString& goods, const QStringList& typed);
    int count(const QString& sql, const plat::Params& params = {});
    QString cell(TGoodsBillFrm* w, int col, int row) const;

    // Every row of the tables, sorted, without posting times.
    static QStringList dump(plat::Database& d, const std::vector<const char*>& tables);
    // Runs postdrafts on the database file at the tests' clock; `extra`
    // arguments follow.
    void runPostdrafts(const QString& file, const QStringList& extra = {});
    // Runs enter(post) on the live database (post true) and on a copy named
    // refName (post false, drafts), posts the copy's drafts with postdrafts
    // and compares the tables.
    void compareWithPostdrafts(const std::function<void(bool post)>& enter, const std::vector<const char*>& tables,
                               const QString& refName = QStringLiteral("ref.fdb"));

    std::deque<std::optional<QString>> picks;
    std::vector<PickerCall> pickerCalls;
    // The close prompt's answer.
    TBillExitChoice exitChoice = becCancel;
    int exitPrompts = 0;
    // The price picker's answer: the row (1 to 5), 0 to cancel; the row to mark.
    int priceRow = 0;
    int priceMark = 0;
    QStringList priceOffered;
};
