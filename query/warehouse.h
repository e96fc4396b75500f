#pragma once
// The warehouse prefix of the stock windows.

#include "platform/sqlfrag.h"

#include <QString>
#include <QStringView>

// The prefix a stock window starts with: every warehouse.
inline const QString kAllWarehouses = QStringLiteral("0");

// The stock rows whose warehouse code begins with the prefix; the prefix "0"
// stands for every warehouse and gives no condition at all.
plat::Sql WarehouseFilter(QStringView column, const QString& prefix);
