// The back end's 2D commands: pictures and polygons appended to the batch.
#pragma once

struct rcmdPic_t;
struct rcmdPolys2D_t;

void RB_DrawPic(const rcmdPic_t *cmd);
void RB_DrawRotatedPic(const rcmdPic_t *cmd);
void RB_DrawGradientPic(const rcmdPic_t *cmd);
void RB_DrawPolys2D(const rcmdPolys2D_t *cmd);
