#pragma once
// The start-up registrations: every library's windows and menu commands.

class TMainFrm;

// Registers the windows and the commands of every library in order; the
// commands open their windows over main.
void RegisterWindowsAndCommands(TMainFrm* main);
