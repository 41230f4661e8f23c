// Mark fragments: the pieces of world surfaces a projected quadrilateral
// covers, clipped into polygons for the client game to draw.
#pragma once

#include "interfaces/ref_scene.h"

enum { MAX_MARK_SURFACES = 4096, MAX_VERTS_ON_POLY = 64, MARK_MAX_INPUT_POINTS = 62 };

// The part of a polygon in front of the plane (dot(p, normal) - dist > -epsilon
// kept); an input of MARK_MAX_INPUT_POINTS or more gives nothing.
void R_ClipPolygonToPlane(int numIn, const vector3_t *in, int *numOut, vector3_t *out,
                          const vector3_t normal, float dist, float epsilon);

// The part of a polygon of any size in front of the plane (points within
// epsilon of it count as on it and are kept); out needs room for numIn + 1
// points more than in.
void R_ClipPolygonFront(int numIn, const vector3_t *in, int *numOut, vector3_t *out,
                        const vector3_t normal, float dist, float epsilon);
