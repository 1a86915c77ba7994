/*
 * Cuts a path after its rightmost separator: "a/b\c" gives "c", "a/" an empty name.
 */
#include "shared/file_names.h"

#include <algorithm>

QString Misc_FileNameFromPath(const QString& path) {
    const int cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}
