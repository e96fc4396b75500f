/*
 * Keeps the one set of engine hooks and forwards evaluation and value texts to it. Evaluation
 * without a hook raises EQelError, while value texts fall back to the default conversion.
 */
#include "qelengine.h"

#include "platform/numbers.h"
#include "qelerror.h"
#include "variant.h"

QelEngineHooks& QelEngine()
{
    static QelEngineHooks hooks;
    return hooks;
}

QVariant QelEvaluate(const QString& expr)
{
    if (!QelEngine().evaluate) throw EQelError(QStringLiteral("No expression engine: ") + expr);
    return QelEngine().evaluate(expr);
}

bool QelIsNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

QString QelDefaultValueText(const QVariant& v)
{
    // Null must be caught first, as a typed null would otherwise give a text such as "False".
    if (QelIsNull(v)) return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return rpt::plainNumberText(v.toDouble());
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        // "yyyy-MM-dd", "HH:mm:ss", or both when date and time are set.
        return rpt::Variant::fromQVariant(v).toText();
    default:
        return v.toString();
    }
}

QString QelValueText(const QVariant& v)
{
    // Read at each call, so a hook installed later takes effect at once.
    if (QelEngine().valueText) return QelEngine().valueText(v);
    return QelDefaultValueText(v);
}
