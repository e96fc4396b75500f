// The designer window's tool bar commands and the cell text bar.

#include "designer/qeldesignform.h"

void TQelDesignForm::ConnectBarCommands()
{
}
