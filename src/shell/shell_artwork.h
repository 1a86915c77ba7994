#pragma once
// The program's picture, drawn rather than stored: a rev counter over a dark
// panel, used by the splash and About windows.

#include <QPixmap>

QPixmap Shell_LogoPixmap(int side);
