// The designer window's menu commands: files, pages, the table menu and the
// grid, split and page popups.

#include "designer/qeldesignform.h"

void TQelDesignForm::ConnectMenuCommands()
{
}
