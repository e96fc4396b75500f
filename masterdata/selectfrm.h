#pragma once
// The shared picker: one modal window through which every other window
// chooses a goods item, a partner, an employee, a warehouse or an account.
// The choice comes back as a value from SelectRecord.

#include <QDialog>
#include <QString>
#include <array>
#include <optional>

class QLabel;
class QPushButton;

namespace plat {
class StringGrid;
}

// A picked catalogue row: its id, code and name, and the texts the picker
// showed beside them for its kind (empty where the kind has no such column).
struct TPickedRecord {
    QString id;   // typeid
    QString code; // usercode
    QString name; // fullname
    // goods
    QString standard, type, area, unit;
    std::array<QString, 4> salePrices;
    QString downPrice;
    QString stockQty; // in the picker's warehouse; empty without a stock row
    QString cost;
    // partners
    QString arTotal, apTotal, tel, address;
};

class TSelectFrm : public QDialog {
    Q_OBJECT

public:
    explicit TSelectFrm(QWidget* parent = nullptr);
    ~TSelectFrm() override;

    // Set by the opener before showing.
    QString SelectKind;    // "ptype", "btype", "etype", "ktype", "bank", "expense", "income", "fix"
    QString SelectFilter;  // empty: browse the tree; emptied when the window closes
    QString SelectKtypeId; // goods: the warehouse whose stock is shown; never cleared

    // Working fields.
    QString CurParId;
    QString LastSql;
    bool Picked = false;
    // The row picked while shown; empty when the window closed without one.
    std::optional<TPickedRecord> Choice;
    bool WidthsChanged = false;

    plat::StringGrid* sg = nullptr;
    QLabel* LblPath = nullptr;
    QPushButton* BtnSelect = nullptr; // "选中&S"
    QPushButton* BtnDown = nullptr;   // "下层&O"
    QPushButton* BtnUp = nullptr;     // "上层&U"
    QPushButton* BtnCancel = nullptr; // "取消&X"

    // Runs when the window is shown: the level of the kind, or the folder of
    // the last goods pick. Public so tests can drive the window without a loop.
    void FormShow();
    // Lists the current level; false when the kind is unknown.
    bool ListLevel();
    // The current row opened (folder) or picked (leaf).
    void OpenOrPick();
    void PickCurrent(); // "选中&S"
    void LevelUp();     // "上层&U"
    void EscapePressed();
    void SortBy(int col);
    // Closing in every way: drops the choice when nothing was picked.
    void FormClose();

    // The last goods pick of the run.
    static QString SelectLastParId;
    static int SelectLastRow;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int r) override;

private:
    bool AtTop() const;
    int current() const;
    void selectRow(int row);
    void setUpColumns();
    void pick(int row);
    TPickedRecord pickedRow(int row) const;
    bool handleKey(QKeyEvent* e);
    bool loadingWidths_ = false;
};

// The one picker of the run, created at start-up.
extern TSelectFrm* SelectFrm;

// Shows the picker for a kind; the picked leaf, or nothing when none was
// picked. The warehouse is set only when given, so an opener that leaves it
// out inherits the last one.
std::optional<TPickedRecord> SelectRecord(const QString& kind, const QString& caption,
                                          const QString& filter = QString(),
                                          std::optional<QString> ktypeId = std::nullopt);

// The code and name of the catalogue row `id` of a kind, as the picker
// shows them; nothing when there is no such row. A line whose picker was
// cancelled shows again the goods or account it holds.
std::optional<TPickedRecord> CatalogueRecord(const QString& kind, const QString& id);
