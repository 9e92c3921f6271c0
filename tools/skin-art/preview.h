#ifndef TOOLS_SKIN_ART_PREVIEW_H_
#define TOOLS_SKIN_ART_PREVIEW_H_

#include <string>

#include "tools/skin-art/canvas.h"

// Mock-ups of the art in use, to look at before committing it: the atlases are sampled as the
// renderer samples them (bilinear, straight alpha, tinted, blended over) at display `scale`.
// `fontDir` holds Inter-Bold.otf and Inter-Regular.otf for the captions.

// The install question screen: background, wordmark, message, the two choice buttons (the second
// hovered) with their icons, and the progress ring with a percentage.
Canvas DrawScreenPreview(const Canvas& controls,
                         const Canvas& updater,
                         const std::string& fontDir,
                         float scale);

// Button frames and border frames in their three states, and a filled rectangle, at several sizes.
Canvas DrawControlsPreview(const Canvas& controls,
                           const Canvas& updater,
                           const std::string& fontDir,
                           float scale);

#endif  // TOOLS_SKIN_ART_PREVIEW_H_
