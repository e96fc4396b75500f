#pragma once
// The program's pictures, drawn by code so they stay crisp and consistent.

#include <QColor>
#include <QPixmap>
#include <QString>

namespace pictures {

// A command picture: a rounded tile in the colour of its area with a symbol
// and the command's name underneath.
QPixmap commandTile(const QString& caption, QSize size = QSize(95, 95));
// An arrow between command tiles: "right" or "down".
QPixmap arrow(const QString& direction, QSize size = QSize(60, 95));
// A tab of the home page's left column, plain or highlighted.
QPixmap homeTab(const QString& caption, bool highlighted, QSize size = QSize(120, 72));
// The small bullet in front of a report link.
QPixmap bullet(QSize size = QSize(16, 16));
// A tool-bar icon for the command.
QPixmap toolIcon(const QString& caption, QSize size = QSize(32, 32));
// The banner at the top of the login dialog.
QPixmap loginBanner(QSize size);
// The colour of a command's area.
QColor areaColor(const QString& caption);

} // namespace pictures
