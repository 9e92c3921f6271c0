#ifndef TOOLS_SKIN_ART_WORDMARK_H_
#define TOOLS_SKIN_ART_WORDMARK_H_

#include <string>

#include "tools/skin-art/canvas.h"

// Sets `text` in capitals of the font at `fontPath`, tracked wide with its diagonal pairs kerned,
// with the emblem before it, in white, centred in the box (x, y, w, h) of `canvas`. False with the
// reason on stderr.
bool DrawWordmark(Canvas& canvas,
                  int x,
                  int y,
                  int w,
                  int h,
                  const std::string& text,
                  const std::string& fontPath);

#endif  // TOOLS_SKIN_ART_WORDMARK_H_
