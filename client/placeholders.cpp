// Stand-ins for functions of client parts that are not built yet.
#include "client/client.h"

#include "core/common.h"
#include "core/cvar.h"
#include "core/net.h"
#include "core/strings.h"
#include "core/vm.h"
#include "interfaces/ui_api.h"

// The client program: dedserver links its own value.
extern const bool com_dedicatedBuild = false;

