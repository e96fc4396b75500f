#include "rowcells.h"

#include <QVarLengthArray>
#include <algorithm>
#include <cstring>
#include <utility>

namespace plat {

namespace {

constexpr quint32 kWide = 0x80000000u;

quint32 header(const char16_t* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 16);
}

} // namespace

RowCells RowCells::packed(const QStringList& cells)
{
    QVarLengthArray<QStringView, 64> views;
    views.reserve(cells.size());
    for (const QString& t : cells)
        views.append(t);
    return pack(views.constData(), views.size());
}

RowCells RowCells::pack(const QStringView* texts, qsizetype n)
{
    RowCells r;
    if (n == 0) return r;
    qsizetype chars = 0;
    for (qsizetype i = 0; i < n; ++i)
        chars += texts[i].size();
    const bool wide = chars > 0xffff;
    const qsizetype ends = wide ? 2 * n : n;
    r.packed_ = std::make_unique_for_overwrite<char16_t[]>(size_t(2 + ends + chars));
    char16_t* p = r.packed_.get();
    const quint32 h = quint32(n) | (wide ? kWide : 0);
    p[0] = char16_t(h & 0xffff);
    p[1] = char16_t(h >> 16);
    char16_t* e = p + 2;
    char16_t* t = p + 2 + ends;
    qsizetype at = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QStringView s = texts[i];
        if (!s.isEmpty()) std::memcpy(t + at, s.utf16(), size_t(s.size()) * sizeof(char16_t));
        at += s.size();
        if (wide) {
            e[2 * i] = char16_t(quint32(at) & 0xffff);
            e[2 * i + 1] = char16_t(quint32(at) >> 16);
        } else {
            e[i] = char16_t(at);
        }
    }
    return r;
}

void RowCells::repack(int i, QStringView text, int n)
{
    const int had = size();
    QVarLengthArray<QStringView, 64> views(n);
    for (int k = 0; k < n; ++k)
        views[k] = k == i ? text : k < had ? at(k) : QStringView();
    // The old block still holds the views' texts while the new one is made.
    RowCells r = pack(views.constData(), n);
    packed_ = std::move(r.packed_);
    if (!packed_) list_.clear();
}

int RowCells::size() const
{
    if (!packed_) return int(list_.size());
    return int(header(packed_.get()) & ~kWide);
}

const char16_t* RowCells::texts() const
{
    const quint32 h = header(packed_.get());
    const quint32 n = h & ~kWide;
    return packed_.get() + 2 + ((h & kWide) ? 2 * n : n);
}

qsizetype RowCells::end(int i) const
{
    const char16_t* p = packed_.get();
    if (header(p) & kWide) return qsizetype(quint32(p[2 + 2 * i]) | (quint32(p[3 + 2 * i]) << 16));
    return p[2 + i];
}

QStringView RowCells::at(int i) const
{
    if (!packed_) return list_.at(i);
    const qsizetype from = i == 0 ? 0 : end(i - 1);
    return QStringView(texts() + from, end(i) - from);
}

QStringList RowCells::toList() const
{
    if (!packed_) return list_;
    QStringList l;
    const int n = size();
    l.reserve(n);
    for (int i = 0; i < n; ++i)
        l.append(at(i).toString());
    return l;
}

void RowCells::set(int i, const QString& text)
{
    if (packed_) return repack(i, text, std::max(i + 1, size()));
    if (i >= list_.size()) list_.resize(i + 1);
    list_[i] = text;
}

void RowCells::set(int i, QString&& text)
{
    if (packed_) return repack(i, text, std::max(i + 1, size()));
    if (i >= list_.size()) list_.resize(i + 1);
    list_[i] = std::move(text);
}

void RowCells::resize(int n)
{
    if (packed_) return repack(-1, {}, n);
    list_.resize(n);
}

void RowCells::reserve(int n)
{
    if (!packed_) list_.reserve(n);
}

void RowCells::clear()
{
    packed_.reset();
    list_.clear();
}

QString RowCells::take(int i)
{
    if (i < 0 || i >= size()) return {};
    if (!packed_) return std::exchange(list_[i], QString());
    QString t = at(i).toString();
    repack(i, {}, size());
    return t;
}

} // namespace plat
