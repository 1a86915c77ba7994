/*
 * Answers with the version numbers the build defines; a number left undefined counts as 0, so with
 * none defined the text is "Version 0.0.0".
 */
#include "shell/app_version.h"

#ifndef BM_VERSION_MAJOR
#define BM_VERSION_MAJOR 0
#endif
#ifndef BM_VERSION_MINOR
#define BM_VERSION_MINOR 0
#endif
#ifndef BM_VERSION_REVISION
#define BM_VERSION_REVISION 0
#endif

int32_t App_MajorVersion() { return BM_VERSION_MAJOR; }
int32_t App_MinorVersion() { return BM_VERSION_MINOR; }
int32_t App_Revision() { return BM_VERSION_REVISION; }

QString App_VersionText() {
    return QStringLiteral("Version %1.%2.%3").arg(App_MajorVersion()).arg(App_MinorVersion()).arg(App_Revision());
}
