#pragma once
// A working database with the books opened in period 1 (from 2024-01-01),
// three goods, two partners, drafts written in the bill windows' layout and
// the checks of the books that every posting must keep.

#include "../support/fixture.h"
#include "common/billtypes.h"
#include "posting/dialogs.h"
#include "posting/postbill.h"

#include <functional>
#include <map>
#include <vector>

struct DraftLine {
    QString id; // goods (goods bills) or account (money bills)
    double qty = 0;
    double price = 0;
    double total = 0;
};

// Every posting dialog must be shown with no transaction open.
class TransactionWatch : public PostDialogs {
public:
    void show(const PostPrompt& p) override;
    bool ask(const PostPrompt& p) override;
    std::optional<QString> input(const PostPrompt& p) override;
    std::function<void(const PostPrompt&)> onDialog; // runs before each dialog
    std::vector<PostPrompt> prompts;

private:
    void check(const PostPrompt& p);
};

class PostingFixture : public ProgramFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    void setSwitch(const char* key, bool on);
    void setStock(const QString& k, const QString& p, double qty, double price, double total, double lastprice = 0);
    void setPartner(const QString& b, double ar, double ap);
    // A draft; money bills take accounts in DraftLine::id and amounts in total.
    long long draft(const QString& type, double total, double intotal, double outtotal,
                    const std::vector<DraftLine>& lines, const QString& date = "2024-03-05",
                    const QString& btype = "B1", const QString& atype = AtypeCash);
    bool post(long long id, const QString& type);
    // A two-line draft of `type` (P1 or cash lines of 10 and 20) with the
    // SQL assignment `set` applied to its header ("billindex") or to the
    // last line of its detail table `table`.
    long long spoiledDraft(const QString& type, const QString& table, const QString& set);
    // A stock bill ("31" to "36", lines in DraftLine) from K1, to k2 for the
    // transfers; the header total is the sum of the line amounts.
    long long stockDraft(const QString& type, const std::vector<DraftLine>& lines, const QString& k2 = {},
                         const QString& btype = {});
    struct AdLine {
        QString id;
        double qty, oldprice, newprice;
    };
    long long adpriceDraft(const std::vector<AdLine>& lines);
    // Materials from K1, products into k2; the total is the products' value.
    long long produceDraft(const std::vector<DraftLine>& materials, const std::vector<DraftLine>& products,
                           const QString& k2 = "K2");
    // Makes the n-th write (insert, update or delete) to the tables posting,
    // reversal and copy write fail from now on; -1 for none. counted() is
    // the writes so far.
    void failWriteAt(int n);
    int counted();
    // Posts the bill failing at its first, second, ... write until it posts:
    // each failed attempt must leave every row as it was.
    void postFailingEachWrite(long long id, const QString& type);
    // The text of the error the action throws, as the windows show it; empty
    // when it throws none.
    static QString errorOf(const std::function<void()>& action);

    struct Stock {
        bool found = false;
        double qty = 0, price = 0, total = 0, lastprice = 0;
    };
    Stock stock(const QString& k, const QString& p);
    // Journal rows of a bill as "account:amount", in order.
    QStringList journal(long long id);
    double atotal(const QString& a);
    std::pair<double, double> arap(const QString& b);
    int count(const QString& sql, const plat::Params& params = {});
    // Every row of the tables posting writes, as text (the period stamp aside).
    QString snapshot();
    // The books agree with the openings and the journals, to the last
    // digit: each balance is the exact decimal sum of its figures.
    void checkBooks();
    // A stored figure as its decimal digits (15 significant), written out.
    static QString figure(double v);
    // The stored value is the exact sum of the figures (rounded to 15
    // significant digits where the sum has more).
    void expectExactSum(double stored, const QStringList& figures, const std::string& what);

    TransactionWatch watch;
    std::map<std::pair<QString, QString>, double> openQty;
    std::map<QString, double> openTotal;
    double openArAp = 0;
};

// The codes of the 29 bill types, for a test over each, and such a test's
// name: "T" and the code.
inline auto EachBillType()
{
    return ::testing::Values("11", "12", "13", "21", "22", "23", "31", "32", "33", "34", "35", "36", "37", "38", "41",
                             "42", "43", "44", "45", "46", "51", "52", "53", "54", "55", "56", "57", "58", "59");
}
inline std::string BillTypeTestName(const ::testing::TestParamInfo<const char*>& info)
{
    return std::string("T") + info.param;
}
