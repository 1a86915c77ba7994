#pragma once
// The file name of a path, whichever separator the path uses.

#include <QString>

// What follows the last "/" or "\" of the path; the whole path when it holds neither.
QString Misc_FileNameFromPath(const QString& path);
