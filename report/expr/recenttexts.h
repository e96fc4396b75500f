#pragma once
// The last few texts a thread looked up, each with what it found. A report
// looks up the same few texts in the same order for every record, so the
// text after the last one found is tried first. A text is found by its
// data pointer (the entry holds its text, so the pointer names it alone),
// else by its units.

#include <QString>
#include <QStringView>

namespace rpt {

template <typename T, unsigned Count = 16> class QelRecentTexts {
public:
    T* find(const QString& text)
    {
        const qsizetype size = text.size();
        const QChar* data = text.constData();
        for (unsigned k = 0; k < Count; ++k) {
            const unsigned at = (m_next + k) % Count;
            Entry& e = m_entries[at];
            if (!e.used || e.text.size() != size) continue;
            if (e.text.constData() == data || QStringView(e.text) == QStringView(text)) {
                m_next = (at + 1) % Count;
                return &e.value;
            }
        }
        return nullptr;
    }
    // The entry of a text not found, in place of the oldest; its value is
    // the caller's to fill.
    T& add(const QString& text)
    {
        Entry& e = m_entries[m_write];
        e.text = text;
        e.used = true;
        m_write = (m_write + 1) % Count;
        m_next = m_write;
        return e.value;
    }

private:
    struct Entry {
        QString text;
        T value{};
        bool used = false;
    };
    Entry m_entries[Count];
    unsigned m_next = 0;
    unsigned m_write = 0;
};

} // namespace rpt
