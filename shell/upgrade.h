#pragma once
// Repairs of databases written by older versions of the program.

// Runs the upgrade when the data version is below "3.1.0.7"; shows
// "数据自动升级成功！" when it ran.
void UpgradeData();
// Adds the missing stock-account journal lines of loss, overflow and
// changed-price transfer bills, then stamps the program's version.
bool RepairStockJournal();
