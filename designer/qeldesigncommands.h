#pragma once
// The designer window's commands as one table: where each shows, what it
// says, its shortcut and picture, when it is enabled and what it runs. The
// window builds its menus, bars and popups from the table in one loop.

#include <QString>
#include <vector>

class QAction;
class QMenu;
class QToolBar;
class QWidget;
class TQelDesignForm;
class TQelUndoBuffer;

// Where a row shows: a menu of the menu bar, a bar, a popup, or the menu
// bar itself (rows that are menus).
enum class TQelCommandPlace : quint8 {
    MenuBar,
    FileMenu,
    EditMenu,
    TableMenu,
    ToolMenu,
    HelpMenu,
    EditBar,
    FormatBar,
    TextBar,
    GridPopup,
    GridCellsMenu,
    SplitMenu,
    PagesPopup,
    ObjectPopup,
};

enum TQelCommandOption : quint8 {
    coSeparator = 1,   // a separator, nothing else
    coCheckable = 2,   // a button that stays down
    coSurfaceKey = 4,  // the shortcut acts while the surface has the focus
    coWindowKey = 8,   // the shortcut acts while the window is active, also with its menu hidden
    coHidden = 16,     // a menu that is not shown
    coTextBeside = 32, // a bar button showing its caption beside its picture
    coDisabled = 64,   // starts disabled
};

struct TQelDesignCommand {
    TQelCommandPlace Place = TQelCommandPlace::MenuBar;
    QString Name = {};    // object name, unique; empty for a separator
    QString Caption = {}; // menu text, or a button's text
    QString Hint = {};    // a bar button's tooltip
    QString Shortcut = {};
    QString Icon = {}; // QelDesignIcon name
    quint8 Options = 0;
    QAction* TQelDesignForm::*Action = nullptr; // where the window keeps the command
    bool (*EnabledWhen)(const TQelDesignForm&) = nullptr;
    void (*Run)(TQelDesignForm&) = nullptr;
    // A menu: it becomes the container of the rows of this place.
    TQelCommandPlace Opens = TQelCommandPlace::MenuBar;
    QMenu* TQelDesignForm::*Menu = nullptr;
    // A control made on the bar in place of a button.
    QWidget* (*Control)(TQelDesignForm&, QToolBar*) = nullptr;
};

// The rows in the order the menus, bars and popups show them.
const std::vector<TQelDesignCommand>& QelDesignCommands();

// What the rows run: the file, page, table and grid commands
// (qeldesignmenus.cpp) and the bar and object commands (qeldesigncmds.cpp).
namespace qeldesign {
void newTable(TQelDesignForm& f);
void openTemplate(TQelDesignForm& f);
void closeDocument(TQelDesignForm& f);
// Saves the document; saved, it is no longer modified.
void saveDocument(TQelDesignForm& f);
void saveWithPrompt(TQelDesignForm& f);
void exportTemplate(TQelDesignForm& f);
void pageSetup(TQelDesignForm& f);
void headerFooter(TQelDesignForm& f);
void reportStyles(TQelDesignForm& f);
void preview(TQelDesignForm& f);
void print(TQelDesignForm& f);
void printDesign(TQelDesignForm& f);
void help(TQelDesignForm& f);
// Undo or redo: the last step of the buffer when it belongs to the shown page.
void applyStep(TQelDesignForm& f, TQelUndoBuffer& buffer);
// The selected rows' or range's format before or after them.
void copyLines(TQelDesignForm& f, bool before);
void copyRange(TQelDesignForm& f, bool before);
// Row height or cell width through the size dialog.
void setSize(TQelDesignForm& f, bool rowHeight);
void clearText(TQelDesignForm& f);
void newPage(TQelDesignForm& f);
void newDialogPage(TQelDesignForm& f);
void deleteCurrentPage(TQelDesignForm& f);
void renamePage(TQelDesignForm& f);
void alignLeft(TQelDesignForm& f);
void alignRight(TQelDesignForm& f);
void merge(TQelDesignForm& f);
void unmerge(TQelDesignForm& f);
void autoSplit(TQelDesignForm& f);
void splitIn(TQelDesignForm& f, int parts);
void customSplit(TQelDesignForm& f);
void cellProperties(TQelDesignForm& f);
void insertField(TQelDesignForm& f);
void insertVariable(TQelDesignForm& f);
void insertFunction(TQelDesignForm& f);
void insertExpression(TQelDesignForm& f);
void insertPicture(TQelDesignForm& f);
void insertChart(TQelDesignForm& f);
void gridPaste(TQelDesignForm& f);
void addLine(TQelDesignForm& f);
void insertLine(TQelDesignForm& f);
void deleteLines(TQelDesignForm& f);
void insertCell(TQelDesignForm& f);
void addCell(TQelDesignForm& f);
void deleteCells(TQelDesignForm& f);

void clearCells(TQelDesignForm& f);
void cut(TQelDesignForm& f);
void copy(TQelDesignForm& f);
void paste(TQelDesignForm& f);
void bold(TQelDesignForm& f);
void italic(TQelDesignForm& f);
void underline(TQelDesignForm& f);
void hAlign(TQelDesignForm& f, quint8 tag);
void vAlign(TQelDesignForm& f, quint8 tag);
void autoFont(TQelDesignForm& f);
// Borders: 0 none, 1 all, 2 frame, 3 inside; then the six sides by their
// buttons' flags.
void borders(TQelDesignForm& f, int which);
void border(TQelDesignForm& f, QAction* button, int flag);

void cutObjects(TQelDesignForm& f);
void copyObjects(TQelDesignForm& f);
} // namespace qeldesign
