#ifndef APP_CORE_DISPLAY_SCALE_H_
#define APP_CORE_DISPLAY_SCALE_H_

// Process-wide display values: written once on the main thread before the window exists, only
// read afterwards, so they need no lock.
float DisplayScale();
void SetDisplayScale(float scale);
int DisplayDpi();
void SetDisplayDpi(int dpi);

// Reads the display's DPI setting. Always sets both outputs: scale 1.0 and dpi 96 when there is no
// setting (result false), dpi 0 and scale 1.0 for a stored 0 (false), otherwise the value and its
// scale step 1.0, 1.25, 1.5 or 2.0 (true). Leaves its display connection open until
// platform::ReleaseDisplayConnection, so that the window library's connection finds the server up.
bool ReadDisplayScale(float& scale, unsigned& dpi);

// Limits what the window uses: scale at most 1.5 and dpi at most 168, so a 2.0 step becomes 1.5.
void ClampDisplayScale(float& scale, unsigned& dpi);

// The scale step for a DPI value: 1..116 -> 1.0, 117..138 -> 1.25, 139..168 -> 1.5, above -> 2.0.
float ScaleForDpi(unsigned dpi);

#endif  // APP_CORE_DISPLAY_SCALE_H_
