#ifndef GUI_ATLAS_REGIONS_H_
#define GUI_ATLAS_REGIONS_H_

#include "gui/player_gui_constants.h"

// Where the art is in the two built-in atlases. The art (tools/skin-art) is drawn at exactly these
// rectangles and the widgets and screens address them by these numbers.

// The nine pieces of one button frame in one state, in the "controls" atlas. Corners carry the
// rounded corner; the edges and the centre are stretched between them.
struct FramePieces {
  AtlasRegion topLeft;
  AtlasRegion top;
  AtlasRegion topRight;
  AtlasRegion left;
  AtlasRegion centre;
  AtlasRegion right;
  AtlasRegion bottomLeft;
  AtlasRegion bottom;
  AtlasRegion bottomRight;
};

enum FrameState : int { kFrameNormal = 0, kFrameHovered = 1, kFramePressed = 2 };

// The frame of a button: corners of 10 x 10, edges of 4 x 10 and 10 x 4, centres of 4 x 4.
inline constexpr int kFrameCorner = 10;
inline constexpr FramePieces kFramePieces[3] = {
    {{1, 471, 10, 10},
     {13, 447, 4, 10},
     {1, 459, 10, 10},
     {95, 1, 10, 4},
     {131, 1, 4, 4},
     {1, 507, 10, 4},
     {1, 447, 10, 10},
     {13, 435, 4, 10},
     {1, 435, 10, 10}},
    {{35, 1, 10, 10},
     {13, 471, 4, 10},
     {23, 1, 10, 10},
     {107, 1, 10, 4},
     {131, 7, 4, 4},
     {95, 7, 10, 4},
     {1, 495, 10, 10},
     {13, 459, 4, 10},
     {1, 483, 10, 10}},
    {{83, 1, 10, 10},
     {13, 495, 4, 10},
     {71, 1, 10, 10},
     {119, 1, 10, 4},
     {137, 1, 4, 4},
     {107, 7, 10, 4},
     {59, 1, 10, 10},
     {13, 483, 4, 10},
     {47, 1, 10, 10}},
};

// The border frame: corners of 20 x 20, edges of 4 x 20 and 20 x 4, centres of 4 x 4.
inline constexpr int kBorderFrameCorner = 20;
inline constexpr FramePieces kBorderFramePieces[3] = {
    {{1, 67, 20, 20},
     {7, 265, 4, 20},
     {1, 45, 20, 20},
     {1, 293, 20, 4},
     {13, 507, 4, 4},
     {1, 287, 20, 4},
     {1, 23, 20, 20},
     {1, 265, 4, 20},
     {1, 1, 20, 20}},
    {{1, 155, 20, 20},
     {1, 311, 4, 20},
     {1, 133, 20, 20},
     {1, 305, 20, 4},
     {119, 7, 4, 4},
     {1, 299, 20, 4},
     {1, 111, 20, 20},
     {13, 265, 4, 20},
     {1, 89, 20, 20}},
    {{1, 243, 20, 20},
     {13, 311, 4, 20},
     {1, 221, 20, 20},
     {1, 339, 20, 4},
     {125, 7, 4, 4},
     {1, 333, 20, 4},
     {1, 199, 20, 20},
     {7, 311, 4, 20},
     {1, 177, 20, 20}},
};

// Opaque white, stretched for every filled rectangle and outline.
inline constexpr AtlasRegion kSolidPatch{137, 7, 4, 4};

// The "updater" atlas.
inline constexpr AtlasRegion kUpdaterBackground{1, 1, 860, 553};
inline constexpr AtlasRegion kUpdaterWordmark{1, 556, 510, 50};
inline constexpr AtlasRegion kUpdaterProgressRing{863, 1, 98, 98};
inline constexpr AtlasRegion kUpdaterRunIcon{963, 1, 32, 32};
inline constexpr AtlasRegion kUpdaterInstallIcon{963, 35, 32, 32};

#endif  // GUI_ATLAS_REGIONS_H_
