/*
 * Keeps an ordered list of cell kinds and answers lookups by class name or by caption. Registering
 * appends an item and hands back a reference, through which the standard setup fills in display
 * formats; the name and format queries then read the same list. A kind may be entered by class
 * name alone and tied to its class later through BindClass. Lookups scan from the front, so the
 * first registered of several equal entries wins.
 */
#include "qelformats.h"

#include "report/common/qelerror.h"
#include "report/model/qelcell.h"

namespace {

QString listError()
{
    return QString::fromUtf8("数据列表参数错误！");
}

} // namespace

TQELFormatItem& TQELFormatManager::Register(const TQelClass& cls, const QString& name, const QString& expla)
{
    TQELFormatItem& item = Register(cls.ClassName(), name, expla);
    item.Class = &cls;
    return item;
}

// Each item is its own heap object, so the returned reference stays valid while the vector grows,
// until Clear. Duplicate names are not rejected.
TQELFormatItem& TQELFormatManager::Register(const QByteArray& className, const QString& name, const QString& expla)
{
    auto item = std::make_unique<TQELFormatItem>();
    item->ClassName = className;
    item->Name = name;
    item->Expla = expla;
    m_items.push_back(std::move(item));
    return *m_items.back();
}

// Unlike the lookups, this does not stop at the first match: each item under the class name is
// bound. An unregistered class changes nothing.
void TQELFormatManager::BindClass(const TQelClass& cls)
{
    for (auto& item : m_items)
        if (item->ClassName == cls.ClassName()) item->Class = &cls;
}

QStringList* TQELFormatManager::FormatsOf(const TQelClass& cls)
{
    return FormatsOf(cls.ClassName());
}

QStringList* TQELFormatManager::FormatsOf(const QByteArray& className)
{
    for (auto& item : m_items)
        if (item->ClassName == className) return &item->Formats;
    return nullptr;
}

void TQELFormatManager::GetNames(QStringList* list) const
{
    if (!list) return;
    list->clear();
    for (const auto& item : m_items)
        list->append(item->Name);
}

void TQELFormatManager::GetFormats(const QString& name, QStringList& formats, QStringList& examples) const
{
    // Looked up before the lists are cleared, so an unknown caption throws with the caller's lists
    // untouched.
    const TQELFormatItem& item = ItemByCaption(name);
    formats.clear();
    examples.clear();
    formats.append(QString::fromUtf8("无"));
    examples.append(QStringLiteral("None"));
    for (const QString& entry : item.Formats) {
        // Only the first bar splits: "#.##|23.2" gives the format "#.##" and the example "23.2".
        // An explanation after a slash stays in the example.
        const qsizetype bar = entry.indexOf(u'|');
        if (bar < 0) {
            formats.append(entry);
            examples.append(entry);
        } else {
            formats.append(entry.left(bar));
            examples.append(entry.mid(bar + 1, 1000));
        }
    }
}

TQELFormatItem* TQELFormatManager::FindByCaption(const QString& name) const
{
    for (const auto& item : m_items)
        if (item->Name.compare(name, Qt::CaseInsensitive) == 0) return item.get();
    return nullptr;
}

TQELFormatItem& TQELFormatManager::ItemByCaption(const QString& name) const
{
    TQELFormatItem* item = FindByCaption(name);
    if (!item) throw EQelError(listError());
    return *item;
}

void RegisterStandardCellKinds(TQELFormatManager& m)
{
    auto u = [](const char* s) { return QString::fromUtf8(s); };
    m.Register(QByteArrayLiteral("TQelChart"), u("图表对象"));
    m.Register(TQelReportCell::StaticClass(), u("常规"));
    m.Register(QByteArrayLiteral("TQELNumeric"), u("数值")).Formats = {
        u("0.00|12.10/总是固定两位小数点，有利于对齐。"),
        u(",0.00|-1,233.03/自动分节"),
        u(",0.000|23.320"),
        u("#.##|23.2"),
        u(",#.##|23/自动分节，最多保留2位小数"),
        u(",0.##|0.32/至少保留一个整数位"),
    };
    m.Register(QByteArrayLiteral("TQELDateTime"), u("日期/时间")).Formats = {
        u("YYYY-MM-DD|2003-07-18/只显示日期部分(标准格式)。"),
        u("YYYY-MM-DD HH:MM:SS|2003-07-18 12:01:00 /日期时间完全格式"),
        u("YY-M-D HH:MM|03-7-18 12:01/日期时间简单格式"),
        u("YYYY/MM/DD| 2003/07/19"),
    };
    m.Register(QByteArrayLiteral("TQELRichText"), u("Rich文本"));
    m.Register(QByteArrayLiteral("TQELPicture"), u("图像"));
    m.Register(QByteArrayLiteral("TQELBarC"), u("条形码"));
    m.Register(QByteArrayLiteral("TQELMoney"), u("中式帐薄"));
    m.Register(QByteArrayLiteral("TQELSubReport"), u("子报表"));
}

TQELFormatManager& QelFormatManager()
{
    // The manager is never deleted, so references to it hold even while other statics are
    // destroyed at exit.
    static TQELFormatManager* manager = [] {
        auto* m = new TQELFormatManager;
        RegisterStandardCellKinds(*m);
        return m;
    }();
    return *manager;
}
