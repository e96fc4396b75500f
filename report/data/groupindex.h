#pragma once
// Group values of a dataset's records, sorted once: the groups in order and
// the records of a key come without comparing every record with every group.
// Values are equal and ordered as groupCompare has them: the empty value,
// then Null, each its own group; numbers numerically, texts as code page 936
// bytes; a number and a text compare as texts.

#include "report/common/variant.h"

#include <QByteArray>
#include <vector>

namespace rpt {

class GroupIndex {
public:
    // values[i] is the value of record i.
    explicit GroupIndex(std::vector<Variant> values);

    // The groups, ascending, each the positions of its records ascending.
    // Where numbers and texts mix, the numbers' groups and the texts' groups
    // are merged by their texts; a number and a text of the same text are
    // one group.
    std::vector<std::vector<int>> groups() const;
    // The positions, ascending, of the records whose value equals `key`.
    std::vector<int> find(const Variant& key) const;

    // The order key of a text: its code page 936 bytes.
    static QByteArray textKey(const QString& text);

private:
    struct Run {
        int from = 0, to = 0; // a range of m_numbers or m_texts
    };
    struct Number {
        long double key;
        int pos;
        Variant value; // for its text
    };
    struct Text {
        QByteArray key;
        int pos;
    };
    // Only the numbers keep their values: a year's text keys are held once,
    // as their order keys.
    std::vector<int> m_empty, m_null;
    std::vector<Number> m_numbers; // sorted by key, then position
    std::vector<Text> m_texts;     // the texts, sorted by key, then position
    // The numbers by their texts, for text keys; made on the first such key.
    mutable std::vector<Text> m_numberTexts;
    mutable bool m_numberTextsMade = false;
    std::vector<Run> m_numberRuns, m_textRuns;
};

} // namespace rpt
