#pragma once
// Rebuild of the books: back to the state before opening, in one
// transaction. Nothing is carried into the opening values.

// Drafts, opening values, master data (only with the first two, which the
// window enforces) and the system log go as asked. Shows nothing; a
// statement that fails rolls it back and its error propagates.
void RebuildBooks(bool clearDrafts, bool clearOpening, bool clearMasterData, bool clearLog);
