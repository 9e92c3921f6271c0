#ifndef GUI_EMBEDDED_ASSETS_H_
#define GUI_EMBEDDED_ASSETS_H_

#include <cstddef>
#include <cstdint>

// The files of gui/assets/, compiled into the program by gui/embed_assets.cmake. Read-only for the
// life of the process; any thread.

// Inter Bold and Inter Regular, OpenType with CFF outlines (licence: gui/assets/Inter-LICENSE.txt).
extern const uint8_t kEmbeddedBoldFont[];
extern const size_t kEmbeddedBoldFontSize;
extern const uint8_t kEmbeddedRegularFont[];
extern const size_t kEmbeddedRegularFontSize;

// The two RGBA PNG atlases drawn by tools/skin-art.
extern const uint8_t kEmbeddedControlsAtlas[];
extern const size_t kEmbeddedControlsAtlasSize;
extern const uint8_t kEmbeddedUpdaterAtlas[];
extern const size_t kEmbeddedUpdaterAtlasSize;

// The window icon as RGBA PNGs of 16, 32, 48, 64, 128 and 256 pixels square.
extern const uint8_t kEmbeddedWindowIcon16[];
extern const size_t kEmbeddedWindowIcon16Size;
extern const uint8_t kEmbeddedWindowIcon32[];
extern const size_t kEmbeddedWindowIcon32Size;
extern const uint8_t kEmbeddedWindowIcon48[];
extern const size_t kEmbeddedWindowIcon48Size;
extern const uint8_t kEmbeddedWindowIcon64[];
extern const size_t kEmbeddedWindowIcon64Size;
extern const uint8_t kEmbeddedWindowIcon128[];
extern const size_t kEmbeddedWindowIcon128Size;
extern const uint8_t kEmbeddedWindowIcon256[];
extern const size_t kEmbeddedWindowIcon256Size;

#endif  // GUI_EMBEDDED_ASSETS_H_
