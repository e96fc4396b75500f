#pragma once
// The catalogue mould: a list window that browses a master tree level by
// level or as a flat list, an edit window whose mode is carried by its
// caption, and a search window. Each catalogue is a description of what it
// keeps and of the few places where it behaves differently.

#include "masterdata/treegrid.h"
#include "platform/db.h"
#include "platform/form.h"
#include "platform/ui.h"

#include <QString>
#include <map>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace plat {
class StringGrid;
}

enum class FieldKind { Text, Memo, Price, Sex, Date };

// One data column of a catalogue: grid column, table column and editor field.
struct CatalogueField {
    const char* column;   // table column; nullptr: an empty grid column
    const char* title;    // list title
    int width;            // designed width; colconfig overrides it
    const char* editName; // editor field; nullptr: listed only
    const char* label;    // editor label
    FieldKind kind = FieldKind::Text;
    const char* searchTitle = nullptr; // search grid title when it differs
};

enum class SearchMatch { Contains, Equals, Price };

struct SearchItem {
    const char* caption;
    const char* column;
    SearchMatch match;
    const char* orderBy;
};

struct CatalogueDesc {
    const char* table;    // "b_ptype"
    const char* kind;     // tree letter: usage test and path label
    const char* listName; // object names of the three windows
    const char* editName;
    const char* searchName; // nullptr: "查询&Q" does nothing
    const char* listCaption;
    const char* editCaption;   // the editor's design caption
    const char* modeTitle;     // "商品信息" in "商品信息－新增"
    const char* searchCaption; // "商品信息查询列表"
    const char* widthKey;
    const char* helpTopic;
    const char* printKey;
    std::vector<CatalogueField> fields; // grid columns 1 to n (at most 12)
    std::vector<SearchItem> searchItems;
    int searchCols = 17;

    // Texts.
    const char* emptyName;        // "商品名称不能为空!"
    const char* duplicate;        // "发现重复的商品名称和商品编号!"
    const char* parentGone;       // "商品信息已经被其它用户更改，请重新添加！!"
    const char* usedClassify;     // the list's refusal
    const char* usedClassifySave; // the editor's own usage test; nullptr: none
    const char* usedDelete;
    plat::ui::Icon duplicateIcon = plat::ui::Icon::Information;
    bool duplicateKeepsFocus = false; // a refused duplicate leaves the focus where it was, not on the name

    // Where the catalogues differ.
    bool keepLastBox = false;       // "保留上次信息"
    bool enterEndsAtComment = false; // Enter stops at "备注", which takes it as a new line, not on "保存&S"
    bool partnerNavigation = false; // "列表"/"分组" from the root; "下层" by soncount only; "上层" in
                                    // both views, falling back to the top; modify reloads the row's folder
    bool accounts = false;          // the account rules: part folders, preset rows, required code
    bool clearOnShow = false;       // the editor empties name and comment unless modifying
    bool silentUnknownMode = false; // a caption of no known mode: "保存&S" does nothing
    bool searchGridGrows = false;   // the search grid never shrinks
};

const CatalogueDesc& GoodsCatalogue();
const CatalogueDesc& PartnerCatalogue();
const CatalogueDesc& EmployeeCatalogue();
const CatalogueDesc& WarehouseCatalogue();
const CatalogueDesc& AccountCatalogue();

constexpr int kCatalogueCols = 17;

class TCatalogueEditFrm : public plat::Form {
    Q_OBJECT

public:
    TCatalogueEditFrm(const CatalogueDesc& desc, QWidget* parent = nullptr);

    const CatalogueDesc& desc;
    QString EditTypeId;
    QString EditMode;         // accounts: "insert", "modify" or "sort"; the others go by the caption
    QCheckBox* chb = nullptr; // "保留上次信息", when the catalogue has it
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnExit = nullptr;
    bool Closed = false;

    // "insert", "modify", "sort" or empty.
    QString Mode() const;
    // Field of a table column, as text ("" for an unknown column).
    QString Field(const QString& column) const;
    void SetField(const QString& column, const QString& text);
    QWidget* FieldWidget(const QString& column) const;
    void FormShow();
    void Save(); // "保存&S"

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int r) override;

private:
    // Field values as stored: trimmed, prices formatted; Sex and Date as shown.
    void collect(QStringList& columns, plat::Params& values) const;
    void focusName();
    void afterInsert(const QString& usercode);
    bool saveNew(const QString& mode);
    std::map<QString, QWidget*> fields_;
    std::vector<QWidget*> order_; // the Enter order
};

class TCatalogueListFrm : public plat::Form {
    Q_OBJECT

public:
    TCatalogueListFrm(const CatalogueDesc& desc, QWidget* parent = nullptr);

    const CatalogueDesc& desc;
    QString ViewMode = QStringLiteral("group");
    QString CurParId = QStringLiteral("00000"); // accounts: set by the opener to the part's folder
    int CurSonsum = 0;
    int CurSoncount = 0;

    QLabel* LblPath = nullptr;
    plat::StringGrid* sg = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnmodify = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnSort = nullptr;
    QPushButton* BtnList = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* btnDown = nullptr;
    QPushButton* btnClose = nullptr;

    // Accounts: the folder at the window's top and the caption it gives.
    QString TopFolder;

    void FormShow();
    void LoadLevel(const QString& folder);
    void NewRecord();  // "新增&A"
    void Modify();     // "修改&S"
    void Delete();     // "删除&D"
    void Classify();   // "分类&F"
    void ToggleView(); // "列表&L"
    void Search();     // "查询&Q"
    void LevelUp();    // "上层&U"
    void LevelDown();  // "下层&O", Enter
    void DoubleClick();
    void EscapePressed();
    void SortBy(int col);
    int CurrentRow() const;
    void SelectRow(int row);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool atTop() const;
    std::optional<TreeNavigator> nav_;
    int sortCol_ = -1;
    bool sortAscending_ = true;
};

class TCatalogueSearchFrm : public plat::Form {
    Q_OBJECT

public:
    TCatalogueSearchFrm(const CatalogueDesc& desc, QWidget* parent = nullptr);

    const CatalogueDesc& desc;
    QComboBox* CbSortType = nullptr;
    QLineEdit* EdtSearch = nullptr;
    plat::StringGrid* sg = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnmodify = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnClose = nullptr;

    void RunSearch();
    void Modify();
    void Delete();
    int CurrentRow() const;

private:
    bool searched_ = false;
};

// The windows by their names.
class TPtypeListFrm : public TCatalogueListFrm {
public:
    explicit TPtypeListFrm(QWidget* p = nullptr) : TCatalogueListFrm(GoodsCatalogue(), p) { }
};
class TBtypeListFrm : public TCatalogueListFrm {
public:
    explicit TBtypeListFrm(QWidget* p = nullptr) : TCatalogueListFrm(PartnerCatalogue(), p) { }
};
class TEtypeListFrm : public TCatalogueListFrm {
public:
    explicit TEtypeListFrm(QWidget* p = nullptr) : TCatalogueListFrm(EmployeeCatalogue(), p) { }
};
class TKtypeListFrm : public TCatalogueListFrm {
public:
    explicit TKtypeListFrm(QWidget* p = nullptr) : TCatalogueListFrm(WarehouseCatalogue(), p) { }
};
class TAtypeListFrm : public TCatalogueListFrm {
public:
    explicit TAtypeListFrm(QWidget* p = nullptr) : TCatalogueListFrm(AccountCatalogue(), p) { }
};

// Opens a catalogue list modally (accounts at the given part folder).
void OpenCatalogue(const CatalogueDesc& desc, QWidget* parent, const QString& folder = QString());
