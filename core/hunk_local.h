// Hunk records shared by the hunk and the memory report.
#pragma once

#include "core/memory.h"

// One end of the hunk; byte counts measured from that end.
struct hunkEnd_t {
  int32_t mark;
  int32_t permanent;
  int32_t temp;
  int32_t tempHighwater;
};

extern byte *s_hunkData;
extern int s_hunkTotal;
extern hunkEnd_t hunk_low, hunk_high;
extern hunkEnd_t *hunk_permanent;
extern hunkEnd_t *hunk_temp;

// Client shutdowns run by Hunk_Clear.
void CL_ShutdownUI(void);
void CIN_StopAllCinematics(void);
