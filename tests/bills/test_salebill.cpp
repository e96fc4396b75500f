// Sale bill window.
#include "billfixture.h"
