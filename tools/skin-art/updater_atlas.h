#ifndef TOOLS_SKIN_ART_UPDATER_ATLAS_H_
#define TOOLS_SKIN_ART_UPDATER_ATLAS_H_

#include <string>

#include "tools/skin-art/canvas.h"

// The "updater" atlas, 1024 x 1024: the window background, the wordmark (set in the bold font at
// `boldFontPath`), the progress ring and the run and install icons. False when the font fails.
bool DrawUpdaterAtlas(const std::string& boldFontPath, Canvas& atlas);

#endif  // TOOLS_SKIN_ART_UPDATER_ATLAS_H_
