#ifndef TOOLS_SKIN_ART_CONTROLS_ATLAS_H_
#define TOOLS_SKIN_ART_CONTROLS_ATLAS_H_

#include "tools/skin-art/canvas.h"

// The "controls" atlas, 512 x 512: the pieces of both button frames in their three states and the
// solid patch, white on transparent, each piece repeated one pixel around itself.
Canvas DrawControlsAtlas();

#endif  // TOOLS_SKIN_ART_CONTROLS_ATLAS_H_
