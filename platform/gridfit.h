#pragma once
// Column widths that follow what a grid shows.

namespace plat {

class StringGrid;

// Widens a shown column of the grid so that its widest text (the titles
// included) shows whole; never narrows it.
void widenToFit(StringGrid* grid, int col);

} // namespace plat
