// The group index against the comparison it replaces: every value's group
// and every key's records, checked by comparing each record with each key.
#include "report/data/dataset.h"
#include "report/data/groupindex.h"

#include <gtest/gtest.h>

#include <QString>
#include <random>

using rpt::Variant;

namespace {

Variant txt(const char* s)
{
    return Variant(QString::fromUtf8(s));
}

// The records equal to the key, by comparing each.
std::vector<int> scan(const std::vector<Variant>& values, const Variant& key)
{
    std::vector<int> out;
    for (size_t i = 0; i < values.size(); ++i)
        if (rpt::groupCompare(values[i], key) == 0) out.push_back(int(i));
    return out;
}

// The groups as an insertion into a sorted list of values, each group the
// records equal to its value.
std::vector<std::vector<int>> insertionGroups(const std::vector<Variant>& values)
{
    std::vector<Variant> sorted;
    for (const Variant& v : values) {
        auto at = std::find_if(sorted.begin(), sorted.end(),
                               [&](const Variant& x) { return rpt::groupCompare(v, x) <= 0; });
        if (at == sorted.end() || rpt::groupCompare(*at, v) != 0) sorted.insert(at, v);
    }
    std::vector<std::vector<int>> out;
    for (const Variant& v : sorted)
        out.push_back(scan(values, v));
    return out;
}

// Many records of few values, shuffled; the empty value and Null among them.
std::vector<Variant> shuffled(std::vector<Variant> kinds, int records)
{
    std::mt19937 random(79);
    std::vector<Variant> values;
    for (int i = 0; i < records; ++i)
        values.push_back(kinds[random() % kinds.size()]);
    return values;
}

} // namespace

TEST(GroupIndex, GroupsAsTheSortedInsertionHasThem)
{
    const std::vector<std::vector<Variant>> cases = {
        // numbers: integers, doubles equal to them, negatives, dates
        {Variant(10), Variant(2), Variant(2.0), Variant(-3), Variant(2.5), Variant(qint64(1) << 40),
         Variant::dateTime(45000), Variant(), Variant::null()},
        // texts: by code page 936 bytes, so 10 before 2 and 甲 before 乙; a
        // character outside the basic plane; letter case counts
        {txt("2"), txt("10"), txt("乙"), txt("甲"), txt("𪚥"), txt("a"), txt("A"), txt(""), Variant::null()},
        // one value only
        {txt("同一组")},
    };
    for (const auto& kinds : cases) {
        const std::vector<Variant> values = shuffled(kinds, 400);
        EXPECT_EQ(rpt::GroupIndex(values).groups(), insertionGroups(values)) << kinds.front().toText().toStdString();
    }
    EXPECT_TRUE(rpt::GroupIndex({}).groups().empty());
}

TEST(GroupIndex, EveryKeyFindsTheRecordsEqualToIt)
{
    // Numbers and texts mixed: a number equals a text of its text.
    const std::vector<Variant> kinds = {Variant(9),     Variant(9.0), txt("9"),  Variant(10),  txt("10"),
                                        txt("甲"),      txt("abc"),   Variant(), Variant::null(), Variant(true),
                                        txt("True"),    Variant(0.5), txt("0.5"), Variant::dateTime(45000.5)};
    const std::vector<Variant> values = shuffled(kinds, 500);
    const rpt::GroupIndex index(values);
    std::vector<Variant> keys = kinds;
    keys.push_back(txt("none"));
    keys.push_back(Variant(11));
    keys.push_back(Variant(Variant::dateTime(45000.5).toText()));
    for (const Variant& key : keys)
        EXPECT_EQ(index.find(key), scan(values, key)) << (key.isNull() ? std::string("Null") : key.toText().toStdString());
    // Every record falls in exactly one group.
    std::vector<int> all;
    for (const auto& group : index.groups())
        all.insert(all.end(), group.begin(), group.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.size(), values.size());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

// A listed dataset walks its records only, in order, as a filter would.
TEST(Datasets, ListedRecords)
{
    rpt::QelMemDataSet d(QStringLiteral("d"));
    d.addField(QStringLiteral("n"), QString(), rpt::QelFieldKind::Number);
    for (int i = 0; i < 8; ++i)
        d.append(QList<Variant>{Variant(i)});
    int scrolls = 0;
    d.afterScroll = [&] { ++scrolls; };
    d.setRecords({6, 1, 3});
    EXPECT_EQ(d.value(0).toInt(), 1);
    QList<int> seen;
    for (d.first(); !d.eof(); d.next())
        seen << d.value(0).toInt();
    EXPECT_EQ(seen, (QList<int>{1, 3, 6}));
    d.prior(); // from the end: the last listed
    EXPECT_EQ(d.value(0).toInt(), 6);
    d.gotoBookmark(4); // not listed: next goes on to the next listed
    d.next();
    EXPECT_EQ(d.value(0).toInt(), 6);
    d.gotoBookmark(1);
    d.prior(); // nothing before the first: stays
    EXPECT_EQ(d.value(0).toInt(), 1);
    EXPECT_GT(scrolls, 0);
    d.setRecords({});
    EXPECT_TRUE(d.eof());
    d.setFilter(nullptr);
    seen.clear();
    for (d.first(); !d.eof(); d.next())
        seen << d.value(0).toInt();
    EXPECT_EQ(seen.size(), 8);
}
