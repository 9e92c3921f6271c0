#ifndef TOOLS_SKIN_ART_EMBLEM_H_
#define TOOLS_SKIN_ART_EMBLEM_H_

// The product's emblem: a ring open on its right with a play triangle pointing into the gap.
// Signed distance at (x, y) for an emblem centred at (cx, cy) of `size` pixels across; `stroke`
// is the ring's width in pixels (thicker at small sizes keeps it readable).
float EmblemDistance(float x, float y, float cx, float cy, float size, float stroke);

#endif  // TOOLS_SKIN_ART_EMBLEM_H_
