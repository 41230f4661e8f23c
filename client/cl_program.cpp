// The link-time switch that keeps the shared engine code the client's
// (dedserver links its own value).
#include "core/common.h"

extern const bool com_dedicatedBuild = false;
