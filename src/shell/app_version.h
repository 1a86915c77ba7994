#pragma once
// The program's own version, from the build.

#include <QString>
#include <cstdint>

int32_t App_MajorVersion();
int32_t App_MinorVersion();
int32_t App_Revision();
// "Version " followed by major.minor.revision in plain decimal ("Version 6.3.1").
QString App_VersionText();
