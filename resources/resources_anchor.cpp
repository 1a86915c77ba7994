// bm_resources holds only the embedded resource data, which Qt registers by
// itself when the program starts; this file gives the library its one
// translation unit.
