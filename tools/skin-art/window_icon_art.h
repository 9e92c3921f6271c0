#ifndef TOOLS_SKIN_ART_WINDOW_ICON_ART_H_
#define TOOLS_SKIN_ART_WINDOW_ICON_ART_H_

#include "tools/skin-art/canvas.h"

// The window icon at `size` x `size` pixels: the white emblem on a rounded violet-to-cyan tile.
Canvas DrawWindowIcon(int size);

#endif  // TOOLS_SKIN_ART_WINDOW_ICON_ART_H_
