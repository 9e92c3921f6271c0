#ifndef TESTS_GUI_PNG_ENCODER_H_
#define TESTS_GUI_PNG_ENCODER_H_

#include <cstdint>
#include <vector>

// What to write: rows of packed samples of `bitDepth` bits in libpng's colour type `colorType`,
// with a palette (R, G, B triples) and tRNS entries where the type uses them.
struct PngRecipe {
  int width = 0;
  int height = 0;
  int colorType = 0;
  int bitDepth = 8;
  std::vector<uint8_t> rows;  // height rows of ceil(width * channels * bitDepth / 8) bytes
  std::vector<uint8_t> palette;
  std::vector<uint8_t> transparency;
};

// A PNG file in memory made with libpng; empty when libpng refuses the recipe.
std::vector<uint8_t> EncodePng(const PngRecipe& recipe);

#endif  // TESTS_GUI_PNG_ENCODER_H_
