#pragma once
// Shared parts of the detail ledger windows (account ledger, stock ledger):
// bill movements in the query range, a red-bill filter and the balance before
// the range.

#include <QString>

#include <functional>

class QComboBox;
class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace plat {
class Sql;
class StringGrid;
} // namespace plat

struct LedgerControls {
    QComboBox* redFilter;
    QPushButton* showBill;
    QPushButton* print;
    QPushButton* close;
    plat::StringGrid* grid;
};

// Connects the buttons, the grid's double click (shows the bill) and the red
// filter (reloads); every action runs guarded.
void WireLedger(QDialog* dlg, const LedgerControls& c, const std::function<void()>& showBill,
                const std::function<void()>& print, const std::function<void()>& reload);

// The second line: query dates, the caption and label of the balance before
// the range, then the buttons.
QHBoxLayout* LedgerBalanceLine(QLabel* dates, const QString& caption, QLabel* opening, const LedgerControls& c);

// "查询时间：<begin> 至 <end>" for the dates label.
QString LedgerDatesText();

// Empties the grid below the titles, colours off, one blank row.
void ResetLedgerGrid(plat::StringGrid* grid);

// With "不显示红冲单据" chosen, keeps bills of the index alias i that are not
// red.
void AppendRedFilter(plat::Sql& sql, const QComboBox* redFilter);

// Red bills in red, others in black, from column 1 up to colCount.
void PaintLedgerRow(plat::StringGrid* grid, int row, int colCount, bool red);
