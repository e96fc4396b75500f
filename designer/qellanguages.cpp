/*
 * Holds script language definitions as XML texts in one registry and parses such a text into a
 * tree of TQelXMLItem. TQelXMLDocument makes a TQelXMLReader for each load, which has to take the
 * header before the root element; readElement then builds the tree recursively from the tags that
 * ReadTag cuts out of the byte stream. An item owns its children and keeps its attributes as one
 * raw string, which Prop searches and decodes on demand.
 */
#include "qellanguages.h"
#include "report/common/qelerror.h"

#include <QBuffer>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The local static is built at the first call, so languages can be registered even while other
// static objects are being constructed.
std::vector<std::pair<QString, QString>>& registry()
{
    static std::vector<std::pair<QString, QString>> list;
    return list;
}

[[noreturn]] void badFormat()
{
    throw EQelError(u"Invalid file format"_s);
}

// The upper case of each character, keeping the length.
QString upperSameLength(const QString& s)
{
    QString r = s;
    // Folding one QChar at a time keeps every position, so an index found in the folded copy is
    // valid in the original. QString::toUpper could turn "ß" into "SS" and shift the rest.
    for (QChar& c : r) c = c.toUpper();
    return r;
}

// A ">" inside a value is written as "&#62;", as in err20, because ReadTag ends a tag at the first
// ">" even between quotes. Prop decodes it again.
const char* const PascalScriptDefinition = R"xml(<?xml version="1.0"?>
<language text="PascalScript">
  <parser>
    <commentline1 text="//"/>
    <commentblock1 text="{,}"/>
    <commentblock2 text="(*,*)"/>
    <stringquotes text="'"/>
    <hexsequence text="$"/>
    <keywords>
      <and/> <array/> <begin/> <break/> <case/> <const/> <continue/> <div/> <do/> <downto/>
      <else/> <end/> <except/> <exit/> <finally/> <for/> <function/> <goto/> <if/> <in/>
      <is/> <label/> <mod/> <not/> <of/> <or/> <procedure/> <program/> <repeat/> <shl/>
      <shr/> <then/> <to/> <try/> <until/> <uses/> <var/> <while/> <with/> <xor/>
    </keywords>
    <errors>
      <err1 text="Identifier expected"/>
      <err2 text="Expression expected"/>
      <err3 text="Statement expected"/>
      <err4 text="':' expected"/>
      <err5 text="';' expected"/>
      <err6 text="'.' expected"/>
      <err7 text="')' expected"/>
      <err8 text="']' expected"/>
      <err9 text="'=' expected"/>
      <err10 text="'BEGIN' expected"/>
      <err11 text="'END' expected"/>
      <err12 text="'OF' expected"/>
      <err13 text="'THEN' expected"/>
      <err14 text="'UNTIL' expected"/>
      <err15 text="'TO' or 'DOWNTO' expected"/>
      <err16 text="'DO' expected"/>
      <err17 text="'FINALLY' or 'EXCEPT' expected"/>
      <err18 text="'[' expected"/>
      <err19 text="'..' expected"/>
      <err20 text="'&#62;' expected"/>
    </errors>
  </parser>
</language>
)xml";

} // namespace

void RegisterLanguage(const QString& name, const QString& definition)
{
    // The first registration wins; a later one under the same name is dropped without an error.
    if (IsLanguageRegistered(name)) return;
    registry().emplace_back(name, definition);
}

bool IsLanguageRegistered(const QString& name)
{
    for (const auto& [n, d] : registry())
        if (n == name) return true;
    return false;
}

QString GetLanguageDefinition(const QString& name)
{
    for (const auto& [n, d] : registry())
        if (n == name) return d;
    throw EQelError(QString());
}

void GetLanguageNames(QStringList& list)
{
    list.clear();
    for (const auto& [n, d] : registry()) list << n;
}

void RegisterPascalScript()
{
    RegisterLanguage(u"PascalScript"_s, QString::fromUtf8(PascalScriptDefinition));
}

// ---- TQelXMLItem

TQelXMLItem::~TQelXMLItem()
{
    Clear();
}

TQelXMLItem* TQelXMLItem::Add()
{
    auto item = std::make_unique<TQelXMLItem>();
    item->Parent = this;
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

// Takes ownership. An item found in its parent's list is moved out of it, so adding it to the same
// parent again puts it last. Otherwise the raw pointer is adopted and must come from new, with no
// other owner.
void TQelXMLItem::AddItem(TQelXMLItem* item)
{
    if (!item || item == this) return;
    std::unique_ptr<TQelXMLItem> owned;
    if (item->Parent) {
        auto& from = item->Parent->m_items;
        for (auto it = from.begin(); it != from.end(); ++it) {
            if (it->get() == item) {
                owned = std::move(*it);
                from.erase(it);
                break;
            }
        }
    }
    if (!owned) owned.reset(item);
    owned->Parent = this;
    m_items.push_back(std::move(owned));
}

int TQelXMLItem::Find(const QString& name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

TQelXMLItem* TQelXMLItem::FindItem(const QString& name)
{
    const int i = Find(name);
    if (i >= 0) return Item(i);
    TQelXMLItem* item = Add();
    item->Name = name;
    return item;
}

QString TQelXMLItem::Prop(const QString& name) const
{
    const QString hay = upperSameLength(u" "_s + Text);
    const QString needle = upperSameLength(u" "_s + name + u"=\""_s);
    const qsizetype at = hay.indexOf(needle);
    if (at < 0) return QString();
    // For the attribute text="$" the needle has 7 characters and is found at 0, so the value
    // starts at 0 + 7 - 1 = 6 in Text, just after the quote.
    const qsizetype from = at + needle.size() - 1; // in Text, " " being the first of hay
    qsizetype to = Text.indexOf(u'"', from);
    if (to < 0) to = Text.size();
    return QelDecodeCharRefs(Text.mid(from, to - from));
}

void TQelXMLItem::Clear()
{
    // Deep trees are taken apart without recursion.
    std::vector<std::unique_ptr<TQelXMLItem>> pending = std::move(m_items);
    m_items.clear();
    while (!pending.empty()) {
        std::unique_ptr<TQelXMLItem> item = std::move(pending.back());
        pending.pop_back();
        // Children are lifted out before their parent is destroyed, so the destructor's own Clear
        // finds nothing left and the call depth does not grow with the tree.
        for (auto& child : item->m_items) pending.push_back(std::move(child));
        item->m_items.clear();
    }
}

QString QelDecodeCharRefs(const QString& value)
{
    QString out;
    qsizetype i = 0;
    const qsizetype n = value.size();
    while (i < n) {
        if (value[i] == u'&' && i + 1 < n && value[i + 1] == u'#') {
            qsizetype j = i + 2;
            qint64 code = 0;
            // The bound on code ends the loop once the value passes 0x10FFFF, so a long run of
            // digits cannot overflow. isDigit alone would also accept digits of other scripts.
            while (j < n && value[j].isDigit() && value[j].unicode() < 128 && code <= 0x10FFFF) {
                code = code * 10 + (value[j].unicode() - '0');
                ++j;
            }
            // "&#62;" becomes ">" and i moves past the semicolon. "&#;", "&#x3E;", zero,
            // surrogates and larger values stay as written.
            if (j > i + 2 && j < n && value[j] == u';' && code > 0 && code <= 0x10FFFF
                && !QChar::isSurrogate(char32_t(code))) {
                const char32_t cp = char32_t(code);
                out += QString::fromUcs4(&cp, 1);
                i = j + 1;
                continue;
            }
        }
        out += value[i];
        ++i;
    }
    return out;
}

// ---- TQelXMLDocument

TQelXMLDocument::TQelXMLDocument() : m_root(std::make_unique<TQelXMLItem>()) { }

TQelXMLDocument::~TQelXMLDocument() = default;

void TQelXMLDocument::LoadFromStream(QIODevice& stream)
{
    // The root item is reused, so a pointer from Root() survives a new load, while pointers to its
    // children do not. If reading throws, the part already read stays in the tree.
    m_root->Clear();
    m_root->Name.clear();
    m_root->Text.clear();
    TQelXMLReader reader(stream);
    reader.ReadHeader();
    reader.ReadRootItem(*m_root);
}

void TQelXMLDocument::LoadFromText(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LoadFromStream(buffer);
}

// ---- TQelXMLReader

TQelXMLReader::TQelXMLReader(QIODevice& stream) : m_stream(stream), m_start(stream.pos()) { }

TQelXMLReader::~TQelXMLReader()
{
    // Block reads leave the device beyond the last tag used, hence the way back, also when an
    // exception unwinds the reader. Sequential devices cannot seek.
    if (!m_stream.isSequential()) m_stream.seek(m_start);
}

bool TQelXMLReader::nextByte(char& c)
{
    if (m_pos >= m_buffer.size()) {
        m_buffer = m_stream.read(4096);
        m_pos = 0;
        if (m_buffer.isEmpty()) return false;
    }
    c = m_buffer[m_pos++];
    return true;
}

void TQelXMLReader::ReadTag(QString& name, QString& text)
{
    name.clear();
    text.clear();
    for (;;) {
        char c;
        do {
            if (!nextByte(c)) return; // the end outside a tag: an empty tag
        } while (c != '<');
        QByteArray tag;
        bool comment = false;
        for (;;) {
            if (!nextByte(c)) badFormat();
            // Inside a comment only "-->" counts, so "<" and ">" may occur there.
            if (comment) {
                tag += c;
                if (tag.endsWith("-->")) break;
                continue;
            }
            if (c == '>') break;
            if (c == '<') badFormat();
            tag += c;
            if (tag == "!--") comment = true;
        }
        if (comment) continue;
        QString t = QString::fromUtf8(tag);
        if (t.endsWith(u' ')) t.chop(1);
        const qsizetype blank = t.indexOf(u' ');
        if (blank < 0) {
            name = t;
        } else {
            name = t.left(blank);
            text = t.mid(blank + 1);
        }
        return;
    }
}

void TQelXMLReader::ReadHeader()
{
    QString name, text;
    ReadTag(name, text);
    if (!name.startsWith(u"?xml"_s)) badFormat();
}

void TQelXMLReader::ReadRootItem(TQelXMLItem& item)
{
    QString endName;
    readElement(item, endName, 0);
}

// Reads one tag and, unless it closes itself, its children up to the end tag. False means an end
// tag or the stream's end came instead; endName then holds "/name" or nothing, and item is
// unchanged.
bool TQelXMLReader::readElement(TQelXMLItem& item, QString& endName, int depth)
{
    if (depth > TQelXMLDocument::MaxDepth) badFormat();
    QString name, text;
    ReadTag(name, text);
    if (name.isEmpty() || name.startsWith(u'/')) {
        endName = name;
        return false;
    }
    bool empty = false;
    // Without attributes the closing slash sticks to the name, as in "and/"; with attributes it
    // ends the text.
    if (name.endsWith(u'/')) {
        name.chop(1);
        empty = true;
    } else if (text.endsWith(u'/')) {
        text.chop(1);
        empty = true;
    }
    // ld="0" carries nothing.
    {
        const QString marker = u"LD=\"0\""_s;
        const QString upper = upperSameLength(text);
        qsizetype at = 0;
        // Only a whole attribute is cut: in old="0" the match at 1 follows an "o" and is passed
        // over.
        while ((at = upper.indexOf(marker, at)) >= 0) {
            if (at == 0 || text[at - 1] == u' ') {
                text.remove(at, marker.size());
                break;
            }
            at += marker.size();
        }
    }
    item.Name = name;
    item.Text = text;
    if (empty) return true;
    for (;;) {
        TQelXMLItem* child = item.Add();
        QString end;
        if (!readElement(*child, end, depth + 1)) {
            // the placeholder for the end tag goes again
            TQelXMLItem scratch;
            scratch.AddItem(child);
            scratch.Clear();
            // An empty end name means the stream ran out between tags, and the open elements then
            // count as closed. Otherwise "/parser" loses its slash and must match the start tag.
            if (!end.isEmpty() && end.mid(1).compare(name, Qt::CaseInsensitive) != 0) badFormat();
            break;
        }
    }
    return true;
}
