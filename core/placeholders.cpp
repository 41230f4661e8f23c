// Stand-ins for functions of subsystems that are not built yet.
#include "interfaces/basic_types.h"
