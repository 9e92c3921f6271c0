#include "platform/system_font.h"

#include <windows.h>

#include <vector>

#include "platform/font_collection.h"

namespace platform {

namespace {

// UTF-8 to UTF-16; false for text that is not UTF-8.
bool Widen(const std::string& text, std::wstring& wide) {
  wide.clear();
  if (text.empty())
    return true;
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0)
    return false;
  wide.resize(static_cast<size_t>(length));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                             static_cast<int>(text.size()), wide.data(), length) == length;
}

// Which face of the collection `font` holds GDI selected into `dc`: the data of table 0 of a
// collection member start at that member's table directory (the 'ttcf' data are the whole file),
// and each face's directory is its own. 0 when it cannot be told: a face of the same file still.
int SelectedCollectionFace(HDC dc, const SystemFontData& font) {
  uint8_t start[12];
  if (GetFontData(dc, 0, 0, start, sizeof(start)) != sizeof(start))
    return 0;
  const size_t size = FontTableDirectorySize(start, sizeof(start));
  std::vector<uint8_t> directory(size);
  if (size == 0 || GetFontData(dc, 0, 0, directory.data(), static_cast<DWORD>(size)) != size)
    return 0;
  const int face = FindCollectionFace(font.bytes.get(), font.size, directory.data(), size);
  return face < 0 ? 0 : face;
}

// The data of the font selected into `dc`: a collection's whole file first, else the single font's.
bool ReadSelectedFont(HDC dc, SystemFontData& font) {
  DWORD table = kFontCollectionTag;
  DWORD size = GetFontData(dc, table, 0, nullptr, 0);
  if (size == GDI_ERROR || size == 0) {
    table = 0;
    size = GetFontData(dc, table, 0, nullptr, 0);
  }
  if (size == GDI_ERROR || size == 0)
    return false;
  font.bytes = std::make_unique<uint8_t[]>(size);
  font.size = size;
  if (GetFontData(dc, table, 0, font.bytes.get(), size) != size) {
    font.bytes.reset();
    font.size = 0;
    return false;
  }
  font.faceIndex = table == kFontCollectionTag ? SelectedCollectionFace(dc, font) : 0;
  return true;
}

}  // namespace

bool LoadSystemFont(const std::string& family,
                    int height,
                    bool bold,
                    bool italic,
                    SystemFontData& font) {
  std::wstring face;
  if (!Widen(family, face))
    return false;
  // GDI keeps LF_FACESIZE - 1 characters of a face name.
  if (face.size() >= LF_FACESIZE)
    face.resize(LF_FACESIZE - 1);
  const HFONT gdiFont =
      CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic ? TRUE : FALSE, FALSE, FALSE,
                  DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH | FF_DONTCARE, face.c_str());
  if (!gdiFont)
    return false;
  bool read = false;
  if (const HDC dc = CreateCompatibleDC(nullptr)) {
    const HGDIOBJ previous = SelectObject(dc, gdiFont);
    read = ReadSelectedFont(dc, font);
    SelectObject(dc, previous);
    DeleteDC(dc);
  }
  DeleteObject(gdiFont);
  return read;
}

}  // namespace platform
