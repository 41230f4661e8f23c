// Stand-ins for functions of subsystems that are not built yet.
#include "core/q_shared.h"
