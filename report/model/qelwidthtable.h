#pragma once
// Measured widths of texts in one font, found by the texts' UTF-16 units.
// Open addressing with linear probing: a slot of 32 bytes holds a 32-bit
// part of the text's hash, the width and a text of up to 11 units itself,
// so that most lookups read one cache line; a longer text is kept as a
// QString beside the slots. A text is found only when its units are the
// same, never by its hash alone. Copies share the slots until one of them
// changes (the one changing takes a copy): a copy may be read by any number
// of threads while its owner goes on with its own.

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstring>
#include <utility>

class TQelWidthTable {
    static constexpr int kShort = 11;        // units a slot holds itself
    static constexpr quint16 kLong = 0xFFFF; // the text is in longTexts
    static constexpr quint32 kUsed = 0x80000000u;

    // What a slot holds of its text: its length and units (padded with
    // zeros), or kLong and the index of the text in longTexts.
    struct Body {
        quint16 length;
        char16_t units[kShort];
    };

public:
    // A text as the table looks it up: its hash and its units as a slot
    // holds them. It refers to the text, which must outlive it.
    class Key {
    public:
        explicit Key(const QString& text) : Key(text, Hash(text)) { }
        // With a hash of the caller's (tests give texts equal hashes).
        Key(const QString& text, quint64 hash) : m_text(&text), m_tag(quint32(hash) | kUsed), m_body{}
        {
            if (text.size() <= kShort) {
                m_body.length = quint16(text.size());
                if (!text.isEmpty()) std::memcpy(m_body.units, text.constData(), size_t(text.size()) * 2);
            } else {
                m_body.length = kLong;
            }
        }

    private:
        friend class TQelWidthTable;
        Key() = default;
        const QString* m_text = nullptr;
        quint32 m_tag = 0; // the hash's low bits: the first slot looked at, and a check
        Body m_body;
    };

    TQelWidthTable() noexcept = default;
    TQelWidthTable(const TQelWidthTable& other) noexcept : d(other.d)
    {
        if (d) d->refs.fetch_add(1, std::memory_order_relaxed);
    }
    TQelWidthTable(TQelWidthTable&& other) noexcept : d(other.d) { other.d = nullptr; }
    TQelWidthTable& operator=(const TQelWidthTable& other) noexcept
    {
        TQelWidthTable copy(other);
        std::swap(d, copy.d);
        return *this;
    }
    TQelWidthTable& operator=(TQelWidthTable&& other) noexcept
    {
        std::swap(d, other.d);
        return *this;
    }
    ~TQelWidthTable() { release(d); }

    qsizetype size() const { return d ? d->size : 0; }
    bool isEmpty() const { return size() == 0; }

    // The width kept for the key's text, or null.
    const int* find(const Key& key) const
    {
        if (!d) return nullptr;
        const Slot* array = d->array;
        const quint32 mask = d->mask;
        for (quint32 i = key.m_tag & mask;; i = (i + 1) & mask) {
            const Slot& s = array[i];
            if (s.tag == key.m_tag) {
                if (key.m_body.length != kLong ? std::memcmp(&s.body, &key.m_body, sizeof(Body)) == 0
                                               : s.body.length == kLong && d->longTexts.at(longIndex(s)) == *key.m_text)
                    return &s.width;
            } else if (s.tag == 0) {
                return nullptr;
            }
        }
    }
    // Keeps the width of the key's text, in place of one kept before.
    void insert(const Key& key, int width);
    // Drops every width and the room they took.
    void clear() { *this = TQelWidthTable(); }
    // Room for n widths without growing.
    void reserve(qsizetype n);
    // Each text's key and width, in no particular order; the key serves
    // to insert the text into another table while this one lives.
    template <class F> void forEach(F&& f) const
    {
        if (!d) return;
        for (quint32 i = 0; i <= d->mask; ++i) {
            const Slot& s = d->array[i];
            if (s.tag == 0) continue;
            Key key;
            key.m_tag = s.tag;
            key.m_body = s.body;
            if (s.body.length == kLong) key.m_text = &d->longTexts.at(longIndex(s));
            f(key, s.width);
        }
    }

    // The hash a Key takes: a multiply-and-fold mix over the text's bytes,
    // with the process's hash seed.
    static quint64 Hash(const QString& text)
    {
        const uchar* p = reinterpret_cast<const uchar*>(text.constData());
        const size_t n = size_t(text.size()) * 2;
        quint64 seed = seedOfProcess();
        quint64 a = 0, b = 0;
        if (n <= 16) {
            if (n >= 4) {
                // Two overlapping reads from each end cover 4 to 16 bytes.
                const size_t q = (n >> 3) << 2;
                a = (read32(p) << 32) | read32(p + q);
                b = (read32(p + n - 4) << 32) | read32(p + n - 4 - q);
            } else if (n > 0) {
                quint16 u;
                std::memcpy(&u, p, 2);
                a = u;
            }
        } else {
            size_t i = n;
            for (; i > 16; i -= 16, p += 16)
                seed = fold(read64(p) ^ kMix1, read64(p + 8) ^ seed);
            // The last 16 bytes, some of them read before.
            a = read64(p + i - 16);
            b = read64(p + i - 8);
        }
        multiply(a ^ kMix1, b ^ seed, a, b);
        return fold(a ^ kMix0 ^ n, b ^ kMix1);
    }

private:
    struct Slot {
        quint32 tag; // 0: free
        qint32 width;
        Body body;
    };
    static_assert(sizeof(Slot) == 32, "a slot is half a cache line");

    struct Data {
        std::atomic<int> refs{1};
        qsizetype size = 0;
        quint32 mask = 0; // slot count - 1
        void* block = nullptr;
        size_t mapped = 0;     // bytes of block when taken from the system's pages
        Slot* array = nullptr; // block, aligned to a cache line
        QList<QString> longTexts;
        ~Data();
    };

    static constexpr quint64 kMix0 = 0x9E3779B97F4A7C15ull;
    static constexpr quint64 kMix1 = 0xD1B54A32D192ED03ull;

    static quint64 read64(const uchar* p)
    {
        quint64 v;
        std::memcpy(&v, p, 8);
        return v;
    }
    static quint64 read32(const uchar* p)
    {
        quint32 v;
        std::memcpy(&v, p, 4);
        return v;
    }
    // The 128-bit product of a and b, as low and high halves.
    static void multiply(quint64 a, quint64 b, quint64& low, quint64& high)
    {
#if defined(__SIZEOF_INT128__)
        const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
        low = quint64(r);
        high = quint64(r >> 64);
#else
        const quint64 al = a & 0xFFFFFFFFu, ah = a >> 32, bl = b & 0xFFFFFFFFu, bh = b >> 32;
        const quint64 ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
        const quint64 mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
        low = (mid << 32) | (ll & 0xFFFFFFFFu);
        high = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
#endif
    }
    static quint64 fold(quint64 a, quint64 b)
    {
        quint64 low, high;
        multiply(a, b, low, high);
        return low ^ high;
    }
    static quint64 seedOfProcess()
    {
        static const quint64 seed = fold(quint64(QHashSeed::globalSeed()) ^ kMix0, kMix1);
        return seed;
    }

    static quint32 longIndex(const Slot& s)
    {
        quint32 i;
        std::memcpy(&i, s.body.units, sizeof i);
        return i;
    }
    static void release(Data* data)
    {
        if (data && data->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete data;
    }
    // Slots for n widths: a power of two, at most three quarters used.
    static quint32 slotsFor(qsizetype n);
    // This table's own data with at least `count` slots.
    void own(quint32 count);

    Data* d = nullptr;
};
