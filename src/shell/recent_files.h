#pragma once
// The four most recently used image files, kept in the settings section
// "RecentFiles" under the keys "1" to "4", most recent first. An empty text or
// a missing key is an empty slot.

#include <QString>
#include <QStringList>
#include <cstdint>

inline constexpr int32_t RECENT_FILES_COUNT = 4;

// The four slots in order; "" for an empty one.
QStringList RecentFiles_Read();
// Puts the path into slot 1 exactly as given. A path already in the list moves
// up from its slot and the entries above it move down one; a new path pushes
// every entry down and the fourth drops out. Paths compare as the platform's
// file system does (case-sensitively on Linux). An empty path is not entered.
void RecentFiles_Add(const QString& path);
// The menu caption of a slot: "&2. /maps/a.bin" (an "&" of the path doubled).
QString RecentFiles_MenuCaption(int32_t slot, const QString& path);
