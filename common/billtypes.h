#pragma once
// One record per bill type, the one place that states what a type is and
// how it is copied, reversed and settled; each type's poster is found by the
// same type in posting/ (PosterOf). Also the fixed account codes.

#include <QString>
#include <QStringList>
#include <vector>

enum TBillType : int {
    btBuyBill = 11,
    btBuybackBill = 12,
    btPayBill = 13,
    btSaleBill = 21,
    btSalebackBill = 22,
    btGatheringBill = 23,
    btOverflowBill = 31,
    btLossBill = 32,
    btMoveSameBill = 33,
    btMoveDiffBill = 34,
    btGiveMeBill = 35,
    btGiveBill = 36,
    btAdPriceBill = 37,
    btProduceBill = 38,
    btCashExpenseBill = 41,
    btExpenseBill = 42,
    btBankChangeBill = 43,
    btIncomeBill = 44,
    btExpenseHappenBill = 45,
    btExpenseAllocateBill = 46,
    btArIncBill = 51,
    btArDecBill = 52,
    btApIncBill = 53,
    btApDecBill = 54,
    btBankrollIncBill = 55,
    btBankrollDecBill = 56,
    btFixedBuyBill = 57,
    btFixedSaleBill = 58,
    btFixedDepreciationBill = 59,
};

// How a red reversal takes back a bill's stock journal rows.
enum class StockReversal : char {
    None,    // no stock journal
    Average, // by the row's cost amount, at the resulting average
    Amount,  // by the row's amount, keeping the last price (cost adjustment, production)
};

// What a red reversal repeats besides the header and lines.
struct ReversalRule {
    StockReversal stock = StockReversal::None;
    bool guarded = false;    // refuses to take stock below 0 while negative stock is refused
    bool journal = true;     // copies and applies the account journal
    bool settlement = false; // copies the balance rows
};

// Which header totals a copy keeps; the others are written as 0.
enum class CopiedTotals : char { Both, OutOnly, None };

// What a copy takes over from the source bill.
struct CopyRule {
    const char* columns; // line columns besides billid
    CopiedTotals totals;
};

// The side of the trade a type's bills stand on with a partner: what the
// business buys (purchases, payments, payable increases ...) or what it
// sells (sales, receipts, receivable increases ...); stock and internal
// bills on neither.
enum class TradeSide : char { None, Purchase, Sale };

// No type settles bills of this type.
inline constexpr TBillType kNotSettled = TBillType(0);

struct BillTypeInfo {
    const char* code; // "11"
    TBillType type;
    const char* name;        // shown in lists, queries and condition dialogs
    const char* prefix;      // bill-code prefix
    const char* detailTable; // table of the bill's lines
    const char* window;      // window class of the bill
    int right;               // right that opens the window
    const char* caption;     // the window's caption where it is not the name, else null
    CopyRule copy;
    ReversalRule reversal;
    TBillType settledBy; // the payment or receipt that settles it; kNotSettled for none
    TradeSide side = TradeSide::None;

    // The caption of the bill's window.
    QString windowCaption() const { return QString::fromUtf8(caption ? caption : name); }
    QString codeText() const { return QString::fromLatin1(code); }
};

// All 29 bill types in code order.
const std::vector<BillTypeInfo>& BillTypes();
// The entry of a code; nullptr outside the table.
const BillTypeInfo* FindBillType(const QString& code);
// The entry of a type of the table.
const BillTypeInfo& BillTypeOf(TBillType type);
// The entry of a bill name ("进货单"); nullptr outside the table.
const BillTypeInfo* FindBillTypeByName(const QString& name);
// The code of a type of the table ("11").
QString BillTypeCode(TBillType type);

// The codes of the types a payment or receipt settles, in code order; with
// kNotSettled, those of every type some bill settles.
QStringList SettledTypeCodes(TBillType settling = kNotSettled);
// The codes of the types that settle others (payment, receipt).
QStringList SettlingTypeCodes();
// Whether bills of the type settle others and so hold balance rows.
bool SettlesOthers(TBillType type);

// The codes of the types on a side of the trade, in code order.
QStringList TradeSideCodes(TradeSide side);
// The codes as a list of SQL text literals, "('11','12')", for figures that
// carry no bound values; only codes of the table (std::invalid_argument
// otherwise).
QString BillTypeCodeList(const QStringList& codes);

// Fixed accounts.
inline const QString AtypeRoot = QStringLiteral("00000");
inline const QString AtypeAssets = QStringLiteral("00001");
inline const QString AtypeStock = QStringLiteral("0000100001");
inline const QString AtypeFixedAssets = QStringLiteral("0000100002");
inline const QString AtypeCash = QStringLiteral("0000100003");
inline const QString AtypeBank = QStringLiteral("0000100004");
inline const QString AtypeReceivable = QStringLiteral("0000100005");
inline const QString AtypePrepaid = QStringLiteral("0000100007");
inline const QString AtypeLiabilities = QStringLiteral("00002");
inline const QString AtypePayable = QStringLiteral("0000200001");
inline const QString AtypeIncome = QStringLiteral("00003");
inline const QString AtypeSalesIncome = QStringLiteral("0000300001");
inline const QString AtypeStockGains = QStringLiteral("0000300002");
inline const QString AtypeOverflowGain = QStringLiteral("000030000200001");
inline const QString AtypeGiveMeGain = QStringLiteral("000030000200002");
inline const QString AtypeAdPriceGain = QStringLiteral("000030000200003");
inline const QString AtypeBuybackGain = QStringLiteral("000030000200004");
inline const QString AtypeMoveDiffGain = QStringLiteral("000030000200005");
inline const QString AtypeProduceGain = QStringLiteral("000030000200006");
inline const QString AtypeIncomeTypes = QStringLiteral("0000300003");
inline const QString AtypeExpenses = QStringLiteral("00004");
inline const QString AtypeSalesCost = QStringLiteral("0000400001");
inline const QString AtypeStockLosses = QStringLiteral("0000400002");
inline const QString AtypeLossExpense = QStringLiteral("000040000200001");
inline const QString AtypeGiveExpense = QStringLiteral("000040000200002");
inline const QString AtypeExpenseTypes = QStringLiteral("0000400003");
inline const QString AtypeDepreciation = QStringLiteral("000040000300002");
inline const QString AtypeEquity = QStringLiteral("00005");
inline const QString AtypeCapital = QStringLiteral("0000500001");
inline const QString AtypeProfit = QStringLiteral("0000500002");
