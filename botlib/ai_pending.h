// Entry points of reachability, routing and movement that the goal AI
// calls and that are not built yet; stand-ins in placeholders.cpp.
#pragma once

// Area for a point and box, with a reachable point in it; 0 when none.
int AAS_BestReachableArea(const float *origin, const float *mins, const float *maxs,
                          float *goalorigin);
// Number of reachabilities leaving the area.
int AAS_AreaReachability(int areanum);
// Travel time in hundredths of a second, 0 when unreachable.
int AAS_AreaTravelTime(int areanum, const float *origin, int goalareanum, int travelflags);
// Drops the origin onto the floor below it; 0 when the box starts in solid.
int AAS_SettleOnFloor(float *origin, const float *mins, const float *maxs);
// The area a bot at the origin counts as being in for routing.
int BotReachabilityArea(const float *origin, int client);
