// The designer window's keys and the commands on free objects.

#include "designer/qeldesignform.h"

void TQelDesignForm::ConnectKeyCommands()
{
}
