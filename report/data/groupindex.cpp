/*
 * Sorts one column of record values once, so that groups and the records of a key can be read off
 * sorted lists. The constructor splits the values into empty, Null, numbers and texts, sorts the
 * last two by key and then position, and marks the runs of equal keys. groups walks the number
 * runs and the text runs side by side, while find uses binary search on the same lists. Both hand
 * out record positions, the indexes into the vector given to the constructor, not values.
 */
#include "groupindex.h"

#include "platform/textcodec.h"

#include <algorithm>
#include <cmath>

namespace rpt {

namespace {

// A number's key, exact for 64-bit integers and for doubles alike.
long double numberKey(const Variant& v)
{
    return v.isIntegral() ? static_cast<long double>(v.toInt64()) : static_cast<long double>(v.toDouble());
}

// Takes the half-open range [from, to) of a list and gives back its record positions without the
// keys. An empty range, as find passes when nothing matches, gives an empty list.
template <class T> std::vector<int> positions(const std::vector<T>& items, int from, int to)
{
    std::vector<int> out;
    out.reserve(size_t(to - from));
    for (int i = from; i < to; ++i)
        out.push_back(items[size_t(i)].pos);
    std::sort(out.begin(), out.end());
    return out;
}

// Both inputs must be ascending already. A position found in both would come out twice, but a
// record is filed either as a number or as a text, so the two lists share none.
std::vector<int> mergeSorted(const std::vector<int>& a, const std::vector<int>& b)
{
    std::vector<int> out;
    out.reserve(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

// Needs items sorted by key: a later key that is not greater than the run's first key must then
// equal it. Keys 1, 1, 2 give the ranges (0, 2) and (2, 3), the end not included.
template <class T, class Less> std::vector<std::pair<int, int>> runsOf(const std::vector<T>& items, Less less)
{
    std::vector<std::pair<int, int>> runs;
    for (size_t i = 0; i < items.size();) {
        size_t j = i + 1;
        while (j < items.size() && !less(items[i].key, items[j].key))
            ++j;
        runs.emplace_back(int(i), int(j));
        i = j;
    }
    return runs;
}

} // namespace

QByteArray GroupIndex::textKey(const QString& text)
{
    // ASCII characters have the same bytes in code page 936, so a pure ASCII text skips the codec;
    // one character from 0x80 up sends the whole text through it.
    for (const QChar c : text)
        if (c.unicode() >= 0x80) return plat::codec::toGbk(text);
    return text.toLatin1();
}

GroupIndex::GroupIndex(std::vector<Variant> values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        Variant& v = values[i];
        const int pos = int(i);
        // A NaN is filed with the texts because it has no order against other numbers and would
        // break the sort. In the braces for a number the key is computed before v is moved away,
        // as initialisers run left to right.
        if (v.isEmpty())
            m_empty.push_back(pos);
        else if (v.isNull())
            m_null.push_back(pos);
        else if (v.isNumeric() && !std::isnan(numberKey(v)))
            m_numbers.push_back({numberKey(v), pos, std::move(v)});
        else
            m_texts.push_back({textKey(v.toText()), pos});
        v = Variant(); // its text goes as it is indexed
    }
    values = std::vector<Variant>();
    // Ties go by position, so the first item of a run is its lowest record; groups takes the run's
    // text from that one.
    std::sort(m_numbers.begin(), m_numbers.end(),
              [](const Number& a, const Number& b) { return a.key < b.key || (a.key == b.key && a.pos < b.pos); });
    std::sort(m_texts.begin(), m_texts.end(),
              [](const Text& a, const Text& b) { return a.key < b.key || (a.key == b.key && a.pos < b.pos); });
    for (const auto& [from, to] : runsOf(m_numbers, std::less<long double>()))
        m_numberRuns.push_back({from, to});
    for (const auto& [from, to] : runsOf(m_texts, std::less<QByteArray>()))
        m_textRuns.push_back({from, to});
}

std::vector<std::vector<int>> GroupIndex::groups() const
{
    std::vector<std::vector<int>> out;
    if (!m_empty.empty()) out.push_back(m_empty);
    if (!m_null.empty()) out.push_back(m_null);
    size_t n = 0, t = 0;
    // A number's run is placed by the text of its first value.
    auto numberText = [&](size_t run) {
        return textKey(m_numbers[size_t(m_numberRuns[run].from)].value.toText());
    };
    // Without texts there is nothing to place the numbers against: their groups stay in numeric
    // order and no number is turned into text.
    if (m_textRuns.empty()) {
        for (const Run& r : m_numberRuns)
            out.push_back(positions(m_numbers, r.from, r.to));
        return out;
    }
    while (n < m_numberRuns.size() || t < m_textRuns.size()) {
        if (t == m_textRuns.size()) {
            out.push_back(positions(m_numbers, m_numberRuns[n].from, m_numberRuns[n].to));
            ++n;
            continue;
        }
        const Run& tr = m_textRuns[t];
        if (n == m_numberRuns.size()) {
            out.push_back(positions(m_texts, tr.from, tr.to));
            ++t;
            continue;
        }
        // Only the heads of the two lists are compared and the smaller goes out. With numbers 1
        // and 2 and texts "2" and "a", the 1 goes first, then the number 2 and the text "2" meet
        // as one group, and "a" comes last.
        const QByteArray nk = numberText(n);
        const QByteArray& tk = m_texts[size_t(tr.from)].key;
        if (nk < tk) {
            out.push_back(positions(m_numbers, m_numberRuns[n].from, m_numberRuns[n].to));
            ++n;
        } else if (tk < nk) {
            out.push_back(positions(m_texts, tr.from, tr.to));
            ++t;
        } else {
            out.push_back(mergeSorted(positions(m_numbers, m_numberRuns[n].from, m_numberRuns[n].to),
                                      positions(m_texts, tr.from, tr.to)));
            ++n;
            ++t;
        }
    }
    return out;
}

std::vector<int> GroupIndex::find(const Variant& key) const
{
    if (key.isEmpty()) return m_empty;
    if (key.isNull()) return m_null;
    auto textMatches = [](const std::vector<Text>& items, const QByteArray& k) {
        const auto lo = std::lower_bound(items.begin(), items.end(), k,
                                         [](const Text& a, const QByteArray& b) { return a.key < b; });
        const auto hi = std::upper_bound(lo, items.end(), k,
                                         [](const QByteArray& b, const Text& a) { return b < a.key; });
        return positions(items, int(lo - items.begin()), int(hi - items.begin()));
    };
    const QByteArray k = textKey(key.toText());
    if (key.isNumeric() && !std::isnan(numberKey(key))) {
        // Numbers equal numerically, texts equal to the number's text.
        const long double x = numberKey(key);
        // When no number equals x, both bounds land on the same spot and the range is empty.
        const auto lo = std::lower_bound(m_numbers.begin(), m_numbers.end(), x,
                                         [](const Number& a, long double b) { return a.key < b; });
        const auto hi =
            std::upper_bound(lo, m_numbers.end(), x, [](long double b, const Number& a) { return b < a.key; });
        return mergeSorted(positions(m_numbers, int(lo - m_numbers.begin()), int(hi - m_numbers.begin())),
                           textMatches(m_texts, k));
    }
    // A text: texts and numbers whose text equals it.
    if (!m_numberTextsMade) {
        m_numberTexts.reserve(m_numbers.size());
        for (const Number& x : m_numbers)
            m_numberTexts.push_back({textKey(x.value.toText()), x.pos});
        std::sort(m_numberTexts.begin(), m_numberTexts.end(),
                  [](const Text& a, const Text& b) { return a.key < b.key || (a.key == b.key && a.pos < b.pos); });
        m_numberTextsMade = true;
    }
    return mergeSorted(textMatches(m_texts, k), textMatches(m_numberTexts, k));
}

} // namespace rpt
