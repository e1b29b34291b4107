// The C test plugin compiled as C++: phonesim/plugin.h must serve both languages warning-free.
#include "test_plugin.c"
