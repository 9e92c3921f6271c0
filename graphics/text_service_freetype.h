#ifndef GRAPHICS_TEXT_SERVICE_FREETYPE_H_
#define GRAPHICS_TEXT_SERVICE_FREETYPE_H_

#include <ft2build.h>
#include FT_FREETYPE_H

#include "graphics/abstract_text_service.h"

// Fonts through one FreeType library: from memory, from ".ttf" files, and system fonts by family
// (platform/system_font.h). Failures are logged and give null. One call at a time (FreeType's
// library handle is not locked).
class TextServiceFreeType : public AbstractTextService {
 public:
  TextServiceFreeType();
  ~TextServiceFreeType() override;

  TextServiceFreeType(const TextServiceFreeType&) = delete;
  TextServiceFreeType& operator=(const TextServiceFreeType&) = delete;

  std::unique_ptr<AbstractTextServiceFont> createFontFromMemory(const uint8_t* data,
                                                                size_t length,
                                                                bool ownsData,
                                                                int size,
                                                                int dpi,
                                                                int flags) override;
  std::unique_ptr<AbstractTextServiceFont> createFont(const std::string& name,
                                                      int size,
                                                      int dpi,
                                                      int flags) override;

 private:
  FT_Library library_ = nullptr;
};

#endif  // GRAPHICS_TEXT_SERVICE_FREETYPE_H_
