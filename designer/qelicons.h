#pragma once
// The pictures of the designer's tool bar buttons and object palette,
// drawn in code on a 16 x 16 grid (sharp at 16, 24 and 32 pixels).

#include <QIcon>
#include <QString>
#include <QStringList>

// The icon of that name; a plain object frame for an unknown name.
QIcon QelDesignIcon(const QString& name);
// The palette icon of a registered object class by its bitmap resource
// name ("QEL_CHARTVIEW" …).
QIcon QelPaletteIcon(const QString& resName);
