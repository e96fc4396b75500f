#pragma once
// Registers the journal commands at start-up.

class QWidget;

// The commands open their windows over main.
void RegisterJournalCommands(QWidget* main);
