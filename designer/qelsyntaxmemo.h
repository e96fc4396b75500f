#pragma once
// The syntax-highlighting script editor and its tokenizer.
//
// The editor works on a grid of character cells. A character outside ASCII
// takes two columns (as its two bytes did in code page 936): inside the
// editor its second column holds a filler, so columns and string indexes
// agree and the caret never stands between the two halves.

#include "report/output/qelflat.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>

// Character classes of the colouring; codes below 32 keep their own code.
enum QelSyntaxClass : quint8 { scText = 1, scComment = 3, scKeyword = 4, scString = 5, scNumber = 6 };

class TQelfsParser {
public:
    TQelfsParser();

    QString CommentLine1, CommentLine2;
    QString CommentBlock1, CommentBlock2; // open marker, comma, close marker
    QString HexSequence;
    QString StringQuotes;

    // Replaces the identifier characters.
    void SetIdentChars(const QString& chars);
    bool IsIdentChar(QChar c) const;
    void ClearKeywords() { m_keywords.clear(); }
    void AddKeyword(const QString& word) { m_keywords.insert(word.toLower()); }
    bool IsKeyword(const QString& word) const { return m_keywords.contains(word.toLower()); }
    int KeywordCount() const { return int(m_keywords.size()); }

    // The built-in SQL settings and keywords.
    void SetSQL();
    // Applies a language definition's "parser" element on top of the
    // current settings; raises EQelError on a damaged definition.
    void ApplyDefinition(const QString& xml);

    // Tokenizing the text from Position.
    void SetText(const QString& text);
    const QString& Text() const { return m_text; }
    qsizetype Position = 0;
    bool AtEnd() const { return Position >= m_text.size(); }
    // Skips blanks and comments.
    void SkipSpaces();
    // Each reads a token at Position and moves past it, or returns false
    // and leaves Position.
    bool GetIdent(QString& token);
    bool GetNumber(QString& token);
    bool GetString(QString& token);

    // The class of every character of the text.
    QByteArray Colour(const QString& text);

private:
    QChar at(qsizetype i) const { return i < m_text.size() ? m_text[i] : QChar(); }
    bool startsAt(qsizetype i, const QString& marker) const;
    qsizetype skipBlockComment(qsizetype i, const QString& block) const;
    // End of a number at i, -1 when there is none; its text into token.
    qsizetype scanNumber(qsizetype i, QString& token) const;
    QString m_text;
    QSet<QString> m_keywords;
    std::array<bool, 128> m_ascii{};
    QString m_otherIdent;
};

class TQelSyntaxMemo : public TQelScrollControl {
    Q_OBJECT
    struct Pos {
        int col = 0, row = 0;
    };

public:
    static constexpr int MaxColumns = 1024;
    static constexpr int MaxUndo = 32;
    static constexpr QChar Filler = QChar(0xFFFF);

    explicit TQelSyntaxMemo(QWidget* parent = nullptr);

    // The text without trailing blanks, which reading removes (not a change).
    QStringList Lines();
    // Resets the editor: caret (1, 1), no scrolling or selection, empty undo list.
    void SetLines(const QStringList& lines);
    QString Text() { return Lines().join(u'\n'); }

    void SetLanguage(const QString& name);
    TQelfsParser& Parser() { return m_parser; }

    void SetCaretPos(int column, int row, bool exact = false);
    int CaretColumn() const { return m_col; }
    int CaretRow() const { return m_row; }
    int LeftColumn() const { return m_left; }
    // The first visible row, from 0.
    int TopLine() const { return m_top; }
    int VisibleColumns() const;
    int VisibleRows() const;
    int CharWidth() const { return m_charW; }
    int CharHeight() const { return m_charH; }
    int GutterWidth() const { return 30; }

    // Replaces the selection, or inserts at the caret.
    void InsertText(const QString& text);
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    bool HasSelection() const { return m_anchor.col != 0; }
    QString SelText() const;
    void SetSelection(int col1, int row1, int col2, int row2);
    void SelectAll();

    void SetErrorText(const QString& text);
    QString ErrorText() const { return m_errorText; }
    bool Modified() const { return m_modified; }
    void SetModified(bool on) { m_modified = on; }

    // 0-based line of bookmark n, -1 when not set.
    int Bookmark(int n) const { return m_bookmarks[size_t(n)]; }
    int UndoCount() const { return int(m_undo.size()); }
    void Undo();
    // The class of the character at a column of a row (1-based).
    int ClassAt(int column, int row) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void HorzScrolled() override;
    void VertScrolled() override;

private:
    static int key(Pos p) { return p.row * 1024 + p.col; }
    void measure();
    void recolour();
    void changed();
    void snapshot();
    void updateBars();
    int lineCount() const { return int(m_lines.size()); }
    QString& line(int row) { return m_lines[row - 1]; }
    const QString& line(int row) const { return m_lines[row - 1]; }
    int trimmedLength(int row) const;
    int firstNonBlank(int row) const; // 0 for a blank line
    static bool isTrail(QChar c);
    static bool isWordChar(QChar c);
    static QString toCells(const QString& text);
    static QString fromCells(const QString& cells);
    void selectionRange(Pos& from, Pos& to) const;
    void deleteSelection();
    // Replaces the range (caret positions, in order) by cells; the caret
    // goes to the end of the new cells.
    void replaceRange(Pos from, Pos to, const QString& cells);
    void moveBookmarks(int row0, int removed, int added);
    void clearSelection();
    void handleNavigation(QKeyEvent* e);
    bool handleEditing(QKeyEvent* e);
    void enterKey();
    void tabKey();
    void backspaceKey();
    void deleteKey();
    void unindentSelection();
    void deleteLine();
    void toggleBookmark(int n);
    void gotoBookmark(int n);
    Pos cellAt(const QPoint& p) const;
    void selectWordAt(Pos p);
    int wordStartBefore(int col, int row) const;
    void clearErrorText();

    QStringList m_lines{QString()};
    QList<QByteArray> m_attrs;
    TQelfsParser m_parser;
    int m_col = 1, m_row = 1;
    int m_top = 0, m_left = 0;
    Pos m_anchor, m_moving;
    std::array<int, 10> m_bookmarks;
    QStringList m_undo;
    bool m_undoArmed = true;
    QString m_errorText;
    bool m_modified = false;
    int m_charW = 8, m_charH = 16;
    std::array<QFont, 7> m_fonts;
    bool m_dragging = false;
    bool m_focused = false;
};
