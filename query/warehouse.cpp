/*
 * Builds the SQL condition for one warehouse subtree.
 */
#include "query/warehouse.h"

plat::Sql WarehouseFilter(QStringView column, const QString& prefix)
{
    // Exact match only: "00" still filters.
    if (prefix == kAllWarehouses) return {};
    return plat::Sql::subtree(column, prefix);
}
