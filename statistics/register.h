#pragma once
// Registers the statistics windows and commands at start-up.

class QWidget;

// The account ledger and the statistics detail list.
void RegisterStatisticsWindows();
// The commands open their windows over main.
void RegisterStatisticsCommands(QWidget* main);
