// The report library: the widgets part.
