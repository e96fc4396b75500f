/*
 * Turns formula text into postfix BIFF8 tokens in one left-to-right pass with an operator stack.
 * Compile writes operands straight to out_, while operators, parentheses and functions wait on
 * stack_ until push, a ';' or the end of the text finds them complete. Function names become
 * numbers through a table built on first use, and references are taken apart into sheet and cells.
 * Sheets named in references collect in ExtRefs, and their positions go into the tokens, so
 * ExtRefs must be kept as long as the compiled formulas need it. Errors in the text leave as
 * EQelError.
 */
#include "report/export/bixformula.h"

#include "report/common/qelerror.h"

#include <QHash>
#include <QtEndian>

namespace {

// One row of the operator table. A higher prec binds tighter; 0 is what stops the unwinding of the
// stack at an open parenthesis.
struct OpInfo {
    const char* text;
    int prec;
    int token; // -1: none
};

// Index = entry number; 18 is a function call.
const OpInfo kOps[19] = {{"", 0, -1},     {"(", 0, -1},   {")", 1, -1},   {">=", 2, 0x0C}, {"<=", 2, 0x0A},
                         {"<>", 2, 0x0E}, {"=", 2, 0x0B}, {">", 2, 0x0D}, {"<", 2, 0x09},  {"&", 3, 0x08},
                         {"+", 4, 0x03},  {"-", 4, 0x04}, {"*", 5, 0x05}, {"/", 5, 0x06},  {"^", 6, 0x07},
                         {"%", 7, 0x14},  {"+", 8, 0x12}, {"-", 8, 0x13}, {"", 9, 0x42}};
// These must stay equal to the positions in kOps. The signs have two entries apiece: 10 and 11 are
// the binary ones, 16 and 17 the prefix ones, which bind tighter.
constexpr int kOpen = 1, kClose = 2, kPercent = 15, kUnaryPlus = 16, kUnaryMinus = 17, kFunction = 18;

// The position decides the number: functionTable counts through this list and steps over the
// numbers that have no name here. Adding, removing or moving a name shifts the numbers after it,
// so the list and the gaps there have to change together.
const char* const kFunctionNames[] = {
    "Count",
    "If",
    "Isna",
    "Iserror",
    "Sum",
    "Average",
    "Min",
    "Max",
    "Row",
    "Column",
    "Na",
    "Npv",
    "Stdev",
    "Dollar",
    "Fixed",
    "Sin",
    "Cos",
    "Tan",
    "Atan",
    "Pi",
    "Sqrt",
    "Exp",
    "Ln",
    "Log10",
    "Abs",
    "Int",
    "Sign",
    "Round",
    "Lookup",
    "Index",
    "Rept",
    "Mid",
    "Len",
    "Value",
    "True",
    "False",
    "And",
    "Or",
    "Not",
    "Mod",
    "Dcount",
    "Dsum",
    "Daverage",
    "Dmin",
    "Dmax",
    "Dstdev",
    "Var",
    "Dvar",
    "Text",
    "Linest",
    "Trend",
    "Logest",
    "Growth",
    "Goto",
    "Halt",
    "Pv",
    "Fv",
    "Nper",
    "Pmt",
    "Rate",
    "Mirr",
    "Irr",
    "Rand",
    "Match",
    "Date",
    "Time",
    "Day",
    "Month",
    "Year",
    "Weekday",
    "Hour",
    "Minute",
    "Second",
    "Now",
    "Areas",
    "Rows",
    "Columns",
    "Offset",
    "Absref",
    "Relref",
    "Argument",
    "Search",
    "Transpose",
    "Error",
    "Step",
    "Type",
    "Echo",
    "SetName",
    "Caller",
    "Deref",
    "Windows",
    "Series",
    "Documents",
    "ActiveCell",
    "Selection",
    "Result",
    "Atan2",
    "Asin",
    "Acos",
    "Choose",
    "Hlookup",
    "Vlookup",
    "Links",
    "Input",
    "Isref",
    "GetFormula",
    "GetName",
    "SetValue",
    "Log",
    "Exec",
    "Char",
    "Lower",
    "Upper",
    "Proper",
    "Left",
    "Right",
    "Exact",
    "Trim",
    "Replace",
    "Substitute",
    "Code",
    "Names",
    "Directory",
    "Find",
    "Cell",
    "Iserr",
    "Istext",
    "Isnumber",
    "Isblank",
    "T",
    "N",
    "Fopen",
    "Fclose",
    "Fsize",
    "Freadln",
    "Fread",
    "Fwriteln",
    "Fwrite",
    "Fpos",
    "Datevalue",
    "Timevalue",
    "Sln",
    "Syd",
    "Ddb",
    "GetDef",
    "Reftext",
    "Textref",
    "Indirect",
    "Register",
    "Call",
    "AddBar",
    "AddMenu",
    "AddCommand",
    "EnableCommand",
    "CheckCommand",
    "RenameCommand",
    "ShowBar",
    "DeleteMenu",
    "DeleteCommand",
    "GetChartItem",
    "DialogBox",
    "Clean",
    "Mdeterm",
    "Minverse",
    "Mmult",
    "Files",
    "Ipmt",
    "Ppmt",
    "Counta",
    "CancelKey",
    "Initiate",
    "Request",
    "Poke",
    "Execute",
    "Terminate",
    "Restart",
    "Help",
    "GetBar",
    "Product",
    "Fact",
    "GetCell",
    "GetWorkspace",
    "GetWindow",
    "GetDocument",
    "Dproduct",
    "Isnontext",
    "GetNote",
    "Note",
    "Stdevp",
    "Varp",
    "Dstdevp",
    "Dvarp",
    "Trunc",
    "Islogical",
    "Dcounta",
    "DeleteBar",
    "Unregister",
    "Usdollar",
    "Findb",
    "Searchb",
    "Replaceb",
    "Leftb",
    "Rightb",
    "Midb",
    "Lenb",
    "Roundup",
    "Rounddown",
    "Asc",
    "Dbcs",
    "Rank",
    "Address",
    "Days360",
    "Today",
    "Vdb",
    "Median",
    "Sumproduct",
    "Sinh",
    "Cosh",
    "Tanh",
    "Asinh",
    "Acosh",
    "Atanh",
    "Dget",
    "CreateObject",
    "Volatile",
    "LastError",
    "CustomUndo",
    "CustomRepeat",
    "FormulaConvert",
    "GetLinkInfo",
    "TextBox",
    "Info",
    "Group",
    "GetObject",
    "Db",
    "Pause",
    "Resume",
    "Frequency",
    "AddToolbar",
    "DeleteToolbar",
    "ResetToolbar",
    "Evaluate",
    "GetToolbar",
    "GetTool",
    "SpellingCheck",
    "ErrorType",
    "AppTitle",
    "WindowTitle",
    "SaveToolbar",
    "EnableTool",
    "PressTool",
    "RegisterId",
    "GetWorkbook",
    "Avedev",
    "Betadist",
    "Gammaln",
    "Betainv",
    "Binomdist",
    "Chidist",
    "Chiinv",
    "Combin",
    "Confidence",
    "Critbinom",
    "Even",
    "Expondist",
    "Fdist",
    "Finv",
    "Fisher",
    "Fisherinv",
    "Floor",
    "Gammadist",
    "Gammainv",
    "Ceiling",
    "Hypgeomdist",
    "Lognormdist",
    "Loginv",
    "Negbinomdist",
    "Normdist",
    "Normsdist",
    "Norminv",
    "Normsinv",
    "Standardize",
    "Odd",
    "Permut",
    "Poisson",
    "Tdist",
    "Weibull",
    "Sumxmy2",
    "Sumx2my2",
    "Sumx2py2",
    "Chitest",
    "Correl",
    "Covar",
    "Forecast",
    "Ftest",
    "Intercept",
    "Pearson",
    "Rsq",
    "Steyx",
    "Slope",
    "Ttest",
    "Prob",
    "Devsq",
    "Geomean",
    "Harmean",
    "Sumsq",
    "Kurt",
    "Skew",
    "Ztest",
    "Large",
    "Small",
    "Quartile",
    "Percentile",
    "Percentrank",
    "Mode",
    "Trimmean",
    "Tinv",
    "MovieCommand",
    "GetMovie",
    "Concatenate",
    "Power",
    "PivotAddData",
    "GetPivotTable",
    "GetPivotField",
    "GetPivotItem",
    "Radians",
    "Degrees",
    "Subtotal",
    "Sumif",
    "Countif",
    "Countblank",
    "ScenarioGet",
    "OptionsListsGet",
    "Ispmt",
    "Datedif",
    "Datestring",
    "Numberstring",
    "Roman",
    "OpenDialog",
    "SaveDialog",
};

const QHash<QString, int>& functionTable()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        int number = 0;
        for (const char* name : kFunctionNames) {
            // Halt gets 54, the count moves on to 55, which is a gap, and Pv therefore gets 56. A
            // loop and not an if, because gaps can be runs such as 171 to 174.
            while (number == 55 || (number >= 171 && number <= 174) || number == 202 || number == 203 ||
                   number == 217 || number == 218 || (number >= 223 && number <= 226) || number == 249 ||
                   number == 250 || number == 255 || number == 333)
                ++number;
            // Stored in upper case, as FunctionNumber looks names up, so the case in the formula
            // does not matter.
            t.insert(QString::fromLatin1(name).toUpper(), number++);
        }
        return t;
    }();
    return table;
}

// Gives the entry number of an operator, or 0 when there is none. The search goes upwards, so '+'
// and '-' come out as the binary entries; Compile picks the prefix ones itself from the sign's
// position. The text must not be empty, or it would match the function entry.
int lookupOperator(const QString& text)
{
    for (int e = 1; e <= 18; ++e)
        if (text == QLatin1String(kOps[e].text)) return e;
    return 0;
}

bool isIdentStart(QChar c)
{
    return c == u'$' || c == u'\'' || c == u'[' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
// Holds ':' and '!' so that a reference such as Sheet1!A1:B2 is read in one piece, which
// compileReference then takes apart.
bool isIdentPart(QChar c)
{
    return QStringView(u"!$'.:@[]_").contains(c) || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') ||
        (c >= u'a' && c <= u'z');
}
// '%' is absent because it follows its operand. Were it here, the '%+' of 5%+1 would be one run
// and its '+' would become a prefix sign.
bool isOperatorChar(QChar c)
{
    return QStringView(u"&*+-/<=>^").contains(c);
}
bool isSign(QChar c)
{
    return c == u'+' || c == u'-';
}
bool isNumberChar(QChar c)
{
    return c == u'.' || (c >= u'0' && c <= u'9');
}

// BIFF stores numbers low byte first, whatever the machine's own order.
void put16(QByteArray& b, quint16 v)
{
    char d[2];
    qToLittleEndian(v, d);
    b.append(d, 2);
}

[[noreturn]] void fail(const char* message, const QString& text = QString())
{
    QString m = QString::fromLatin1(message);
    if (m.contains(QLatin1String("%s"))) m.replace(QLatin1String("%s"), text);
    throw EQelError(m);
}

} // namespace

// Finds or adds the pair of workbook and sheet and returns its position in Sheets, the number that
// goes into the tokens. The same sheet name under two workbooks gives two entries. Entries are
// appended and not moved, so a position handed out stays right until Clear. Names are compared
// with their case.
int TBixExtRefs::SheetIndex(const QString& workbook, const QString& sheet)
{
    int w = 0;
    while (w < Workbooks.size() && Workbooks[w].Name != workbook)
        ++w;
    if (w == Workbooks.size()) Workbooks.append({workbook, {}});
    for (int s : Workbooks[w].Sheets)
        if (Sheets[s].Name == sheet) return s;
    Sheets.append({sheet, w, 0});
    Workbooks[w].Sheets.append(int(Sheets.size() - 1));
    return int(Sheets.size() - 1);
}

int TBixExcelFormulaCompiler::FunctionNumber(const QString& name)
{
    return functionTable().value(name.toUpper(), -1);
}

// Drops the collected sheets too, so tokens compiled earlier lose the entries their sheet numbers
// point at. Compile leaves ExtRefs alone, which lets many formulas share it.
void TBixExcelFormulaCompiler::Clear()
{
    ExtRefs.Clear();
    stack_.clear();
}

// Stack position of the function whose argument is being read, or -1. A grouping parenthesis gives
// -1 even inside a call, so the ';' in SUM((1;2)) is refused.
int TBixExcelFormulaCompiler::currentFunction() const
{
    // The function whose parenthesis is the innermost open one.
    for (qsizetype i = stack_.size() - 1; i >= 0; --i)
        if (stack_[i].entry == kOpen) return i > 0 && stack_[i - 1].entry == kFunction ? int(i - 1) : -1;
    return -1;
}

// Runs when an operand begins and before a function that is itself the operand is pushed: in
// IF(PI();1) it marks IF, not PI.
void TBixExcelFormulaCompiler::markArgument()
{
    const int f = currentFunction();
    if (f >= 0) stack_[f].hasArg = true;
}

// A function's argument count is complete only after its closing parenthesis has gone through
// push, so it must not be written earlier.
void TBixExcelFormulaCompiler::writeOp(const Op& op)
{
    if (op.entry == kFunction) {
        out_.append(char(0x42));
        out_.append(char(op.args));
        put16(out_, op.func);
    } else if (kOps[op.entry].token >= 0) {
        out_.append(char(kOps[op.entry].token));
    }
}

// First writes the stacked entries that bind at least as tightly as the new one. Equal precedence
// counts, which makes operators left-associative: 8-3-2 subtracts 3 first. In 1+2*3 the '*' has 5
// against 4, so '+' stays and the order written is 1 2 3 * +.
void TBixExcelFormulaCompiler::push(int entry, quint16 func)
{
    const int prec = kOps[entry].prec;
    // A prefix sign has no left operand, so nothing before it is complete.
    if (prec > 0 && entry != kUnaryPlus && entry != kUnaryMinus)
        while (!stack_.isEmpty() && kOps[stack_.last().entry].prec >= prec)
            writeOp(stack_.takeLast());
    // A closing parenthesis is not stacked. With precedence 1 it has just written everything down
    // to the nearest open one, which must now be on top.
    if (entry != kClose) {
        stack_.append({entry, func, 0, false});
        return;
    }
    if (stack_.isEmpty() || stack_.last().entry != kOpen) fail("Invalid brackets");
    stack_.removeLast();
    // The function stays stacked with its count; its precedence of 9 makes the next binary
    // operator, '%', ';', closing parenthesis or the end write it.
    if (!stack_.isEmpty() && stack_.last().entry == kFunction) {
        Op& f = stack_.last();
        // The last argument has no ';' behind it and is counted here. IF(A1;2;) arrives with args
        // 2 and hasArg false, so a placeholder is written and the count becomes 3. PI() has
        // neither and stays at 0.
        if (f.hasArg) {
            ++f.args;
        } else if (f.args > 0) {
            out_.append(char(0x16)); // an empty last argument
            ++f.args;
        }
    } else {
        out_.append(char(0x15));
    }
}

// Reads a cell from the right: digits, an optional '$', one or two letters, an optional '$'. Row
// and column are counted from 0, and the top bits of col mark the parts without '$': 0x8000 the
// row, 0x4000 the column. C$5 gives row 4 and col 0x4002. On false, row and col are not set.
bool TBixExcelFormulaCompiler::parseCell(const QString& text, quint16& row, quint16& col)
{
    const QString t = text.toUpper();
    qsizetype end = t.size(), d = end;
    // isDigit also accepts the digits of other scripts; the bound keeps this to 0 to 9.
    while (d > 0 && t[d - 1].isDigit() && t[d - 1] < u'\x80')
        --d;
    if (d == end || d == 0) return false;
    bool ok = false;
    const int number = t.mid(d).toInt(&ok);
    if (!ok || number < 1 || number > 65536) return false;
    quint16 flags = 0;
    qsizetype p = d;
    if (t[p - 1] == u'$') {
        --p;
    } else {
        flags |= 0x8000;
    }
    qsizetype l = p;
    // Takes two letters at most. In ABC5 the 'A' remains on the left, l is 1 without a leading
    // '$', and the text is refused below.
    while (l > 0 && p - l < 2 && t[l - 1] >= u'A' && t[l - 1] <= u'Z')
        --l;
    if (l == p) return false;
    if (l == 1 && t[0] == u'$') {
    } else if (l == 0) {
        flags |= 0x4000;
    } else {
        return false;
    }
    int column = t[l].unicode() - 'A';
    // AA is (0 + 1) * 26 + 0 = 26 and IV is (8 + 1) * 26 + 21 = 255.
    if (p - l == 2) column = (column + 1) * 26 + (t[l + 1].unicode() - 'A');
    row = quint16(number - 1);
    col = quint16(column) | flags;
    return true;
}

// Writes one reference token with its rows ahead of its columns; a reference with a sheet has the
// sheet's position before them.
void TBixExcelFormulaCompiler::compileReference(const QString& text)
{
    quint16 r1, c1, r2, c2;
    const qsizetype bang = text.indexOf(u'!');
    if (bang < 0) {
        const QStringList parts = text.split(u':');
        if (parts.size() == 2) {
            if (!parseCell(parts[0], r1, c1) || !parseCell(parts[1], r2, c2))
                fail("Invalid range reference [%s]", text);
            out_.append(char(0x25));
            put16(out_, r1);
            put16(out_, r2);
            put16(out_, c1);
            put16(out_, c2);
        } else {
            if (!parseCell(text, r1, c1)) fail("Invalid cell reference [%s]", text);
            out_.append(char(0x44));
            put16(out_, r1);
            put16(out_, c1);
        }
        return;
    }
    QString sheetPart, cellPart;
    bool ok = true;
    if (text.startsWith(u'\'')) {
        // A quoted name ends at its quote and not at bang, since a '!' may stand inside the
        // quotes.
        const qsizetype close = text.indexOf(u'\'', 1);
        ok = close > 0 && close + 1 < text.size() && text[close + 1] == u'!';
        if (ok) {
            sheetPart = text.mid(1, close - 1);
            cellPart = text.mid(close + 2);
        }
    } else {
        sheetPart = text.left(bang);
        cellPart = text.mid(bang + 1);
    }
    sheetPart = sheetPart.trimmed();
    cellPart = cellPart.trimmed();
    const bool area = cellPart.contains(u':');
    const char* message = area ? "Invalid range reference [%s]" : "Invalid cell reference [%s]";
    if (!ok || sheetPart.isEmpty()) fail(message, text);
    QString book, sheet = sheetPart;
    // [Book.xls]Data splits into Book.xls and Data. Without brackets book stays empty and the
    // sheet belongs to this workbook.
    if (sheetPart.startsWith(u'[')) {
        const qsizetype close = sheetPart.indexOf(u']');
        if (close < 0) fail(message, text);
        book = sheetPart.mid(1, close - 1);
        sheet = sheetPart.mid(close + 1);
    }
    if (area) {
        // The cells are parsed before the sheet is looked up, so a reference that fails adds no
        // entry to ExtRefs.
        const QStringList parts = cellPart.split(u':');
        if (parts.size() != 2 || !parseCell(parts[0].trimmed(), r1, c1) || !parseCell(parts[1].trimmed(), r2, c2))
            fail(message, text);
        out_.append(char(0x3B));
        put16(out_, quint16(ExtRefs.SheetIndex(book, sheet)));
        put16(out_, r1);
        put16(out_, r2);
        put16(out_, c1);
        put16(out_, c2);
    } else {
        if (!parseCell(cellPart, r1, c1)) fail(message, text);
        out_.append(char(0x5A));
        put16(out_, quint16(ExtRefs.SheetIndex(book, sheet)));
        put16(out_, r1);
        put16(out_, c1);
    }
}

// Compiles one formula; empty text gives empty tokens. SUM(A1;2) becomes, in hex, 44 with row 0
// and col C000, then 1E with 2, then 42 with count 2 and function number 4. The stack and the
// output are emptied first, so a compiler can be used again after a formula that failed.
QByteArray TBixExcelFormulaCompiler::Compile(const QString& f)
{
    stack_.clear();
    out_.clear();
    const qsizetype n = f.size();
    qsizetype i = 0;
    QChar prev; // the previous non-blank character
    while (i < n) {
        const QChar c = f[i];
        const qsizetype start = i;
        if (isIdentStart(c)) {
            markArgument();
            if (c == u'\'') { // a quoted sheet name may hold blanks
                const qsizetype close = f.indexOf(u'\'', i + 1);
                i = close < 0 ? i + 1 : close + 1;
            }
            while (i < n && isIdentPart(f[i]))
                ++i;
            const QString ident = f.mid(start, i - start);
            // Blanks may stand between a function's name and its parenthesis, so call and
            // reference are told apart after them.
            while (i < n && f[i].unicode() < 33)
                ++i;
            if (i < n && f[i] == u'(') {
                const int number = FunctionNumber(ident);
                if (number < 0) fail("Unknown function [%s]", ident);
                push(kFunction, quint16(number));
            } else {
                compileReference(ident);
            }
            // i may stand behind blanks here, so the name's first character is used. It is neither
            // '(' nor ';', which makes a following sign binary.
            prev = f[start];
            continue;
        }
        if (c == u';') {
            const int fn = currentFunction();
            if (fn < 0) fail("Parameter without function");
            // An argument left out, such as the second of IF(A1;;2), still gets a token, so that
            // the count of 3 matches what was written.
            if (!stack_[fn].hasArg) out_.append(char(0x16));
            // Writes the argument's operators and stops at the function's parenthesis, so the
            // function beneath is still there to be counted on.
            while (!stack_.isEmpty() && kOps[stack_.last().entry].prec >= 1)
                writeOp(stack_.takeLast());
            Op& func = stack_[currentFunction()];
            func.hasArg = false;
            ++func.args;
            ++i;
        } else if (c == u'%') {
            push(kPercent);
            ++i;
        } else if (isOperatorChar(c)) {
            // Takes the whole run and then splits it: in A1>=-1 the run is '>=-', with the
            // operator '>=' and a prefix minus. 1--1 gives a binary and a prefix minus.
            while (i < n && isOperatorChar(f[i]))
                ++i;
            const QString run = f.mid(start, i - start);
            const bool unaryPlace = prev.isNull() || prev == u'(' || prev == u';';
            // Signs where an operand may start are unary, also after a
            // leading binary operator.
            qsizetype opLen = run.size();
            if (unaryPlace) {
                opLen = 0;
            } else if (run.size() > 1 && isSign(run.back())) {
                while (opLen > 1 && isSign(run[opLen - 1]))
                    --opLen;
            }
            if (opLen > 0) {
                const QString op = run.left(opLen);
                const int e = lookupOperator(op);
                if (e == 0) fail("Unknown operator [%s]", op);
                push(e);
            }
            for (qsizetype k = opLen; k < run.size(); ++k) {
                // With opLen 0 the run has to consist of signs, so a formula that starts with '*'
                // is refused.
                if (!isSign(run[k])) fail("Unknown operator [%s]", run);
                push(run[k] == u'+' ? kUnaryPlus : kUnaryMinus);
            }
        } else if (c == u'(') {
            push(kOpen);
            ++i;
        } else if (c == u')') {
            push(kClose);
            ++i;
        } else if (isNumberChar(c)) {
            markArgument();
            while (i < n && isNumberChar(f[i]))
                ++i;
            const QString text = f.mid(start, i - start);
            bool ok = false;
            const double v = text.toDouble(&ok);
            if (!ok) fail("Invalid number [%s]", text);
            // Digits up to 65534 take the short 16-bit form; larger values and those written with
            // a point, such as 2.0, are stored as 8-byte doubles.
            if (!text.contains(u'.') && v < 65535) {
                out_.append(char(0x1E));
                put16(out_, quint16(v));
            } else {
                out_.append(char(0x1F));
                char d[8];
                qToLittleEndian(v, d);
                out_.append(d, 8);
            }
        } else if (c == u'"') {
            markArgument();
            const qsizetype close = f.indexOf(u'"', i + 1);
            if (close < 0) fail("Invalid string");
            // The length is stored in a single byte, hence the cut at 255.
            const QString s = f.mid(i + 1, close - i - 1).left(255);
            out_.append(char(0x17));
            out_.append(char(s.size()));
            out_.append(char(1));
            for (QChar ch : s)
                put16(out_, ch.unicode());
            i = close + 1;
        } else if (c.unicode() < 33) {
            ++i;
            continue;
        } else {
            fail("Invalid symbol [%s]", QString(c));
        }
        prev = f[i - 1].unicode() < 33 ? prev : f[i - 1];
    }
    // What is left lacked only the end of the text. An open parenthesis among it was never closed.
    while (!stack_.isEmpty()) {
        const Op op = stack_.takeLast();
        if (op.entry == kOpen) fail("Invalid brackets");
        writeOp(op);
    }
    return out_;
}
