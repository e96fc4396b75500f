#pragma once
// Script language definitions for the syntax editor: a registry of XML
// texts by name and the small XML reader that reads them.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Adds the pair unless the name is already registered.
void RegisterLanguage(const QString& name, const QString& definition);
// The definition; an unregistered name raises EQelError with an empty message.
QString GetLanguageDefinition(const QString& name);
// The registered names in registration order.
void GetLanguageNames(QStringList& list);
bool IsLanguageRegistered(const QString& name);
// Registers "PascalScript" (once).
void RegisterPascalScript();

// One element: its tag name and raw attribute text.
class TQelXMLItem {
public:
    TQelXMLItem() = default;
    ~TQelXMLItem();
    TQelXMLItem(const TQelXMLItem&) = delete;
    TQelXMLItem& operator=(const TQelXMLItem&) = delete;

    QString Name;
    QString Text;
    TQelXMLItem* Parent = nullptr;

    int Count() const { return int(m_items.size()); }
    TQelXMLItem* Item(int index) const { return m_items[size_t(index)].get(); }
    TQelXMLItem* Add();
    // Appends the item, taking it out of its former parent.
    void AddItem(TQelXMLItem* item);
    // Index of the first child named so (case-insensitive), -1 for none.
    int Find(const QString& name) const;
    // That child; a new empty child of that name when there is none.
    TQelXMLItem* FindItem(const QString& name);
    // The attribute's value with numeric character references decoded; "" when absent.
    QString Prop(const QString& name) const;
    void Clear();

private:
    std::vector<std::unique_ptr<TQelXMLItem>> m_items;
};

class TQelXMLDocument {
public:
    TQelXMLDocument();
    ~TQelXMLDocument();
    TQelXMLItem* Root() const { return m_root.get(); }
    // Raises EQelError("Invalid file format") on a bad header, a "<" inside
    // a tag, a stream ending inside a tag, a mismatched end tag, or
    // nesting deeper than MaxDepth.
    void LoadFromStream(QIODevice& stream);
    void LoadFromText(const QString& text);
    static constexpr int MaxDepth = 256;

private:
    std::unique_ptr<TQelXMLItem> m_root;
};

// Reads a stream through a 4096-byte buffer and puts the stream back where
// it found it when freed.
class TQelXMLReader {
public:
    explicit TQelXMLReader(QIODevice& stream);
    ~TQelXMLReader();
    // The next tag: name and attribute text; both empty at the stream's end.
    void ReadTag(QString& name, QString& text);
    // Reads the header and then the root element into the item.
    void ReadHeader();
    void ReadRootItem(TQelXMLItem& item);

private:
    bool readElement(TQelXMLItem& item, QString& endName, int depth);
    // False at the stream's end.
    bool nextByte(char& c);
    QIODevice& m_stream;
    qint64 m_start;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
};

// Decodes "&#n;" references; others are left as they are.
QString QelDecodeCharRefs(const QString& value);
