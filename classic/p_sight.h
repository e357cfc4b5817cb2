#ifndef CLASSIC_P_SIGHT_H
#define CLASSIC_P_SIGHT_H

// Line of sight between two objects: the reject table first, then the segment between them walked down the
// node tree, each two-sided line crossed narrowing the window of slopes from the looker's eyes.

#include "classic/p_maputl.h"

// 1 when t1 can see t2. Overwrites topSlope and bottomSlope.
int P_CheckSight(mobj_t* t1, mobj_t* t2);
// 1 when the segment passes through the node's subtree (or the subsector) unblocked.
int P_CrossBSPNode(int node);
int P_CrossSubsector(int num);
// 0 front, 1 back, 2 on the line; whole-unit products.
int P_DivlineSide(fixed16_t x, fixed16_t y, const divline_t* node);
fixed16_t P_InterceptVector2(const divline_t* v2, const divline_t* v1);

#endif
