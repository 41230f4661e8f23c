// Range checks over a loaded area file's arrays.
#pragma once

struct AASWorld;

// Null when every index between the arrays lies in range, else the name of
// the first field that does not.
const char *AAS_CheckIndices(const AASWorld *w);
