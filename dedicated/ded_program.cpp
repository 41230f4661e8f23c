// The link-time switch that makes the shared engine code dedserver's.
#include "core/common.h"

extern const bool com_dedicatedBuild = true;
