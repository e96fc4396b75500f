// The report library: the model part.
