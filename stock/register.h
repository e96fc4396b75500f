#pragma once
// Registers the stock windows and commands at start-up.

class QWidget;

// The stock ledger and the single-goods search.
void RegisterStockWindows();
// The commands open their windows over main.
void RegisterStockCommands(QWidget* main);
