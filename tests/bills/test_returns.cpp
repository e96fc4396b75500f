// Return bill windows.
#include "billfixture.h"
