// The hand pointer (see hand_cursor.h).
#include "hand_cursor.h"

#include <array>
#include <cstdint>

namespace ferrolink {
namespace {

// 'X' outline, '.' the hand, ' ' transparent; the finger tip is the hot spot.
constexpr int kSize = 32;
constexpr int kHotX = 5, kHotY = 0;
constexpr std::array<const char*, 21> kHand = {
    "     XX          ",
    "    X..X         ",
    "    X..X         ",
    "    X..X         ",
    "    X..X         ",
    "    X..XXX       ",
    "    X..X..XXX    ",
    "    X..X..X..XX  ",
    " XX X..X..X..X.X ",
    "X..XX........X.X ",
    "X...X..........X ",
    " X..X..........X ",
    "  X.X..........X ",
    "  X............X ",
    "   X...........X ",
    "   X..........X  ",
    "    X.........X  ",
    "    X........X   ",
    "     X.......X   ",
    "     X.......X   ",
    "     XXXXXXXXX   ",
};

char PixelAt(int x, int y) {
  if (y >= int(kHand.size())) return ' ';
  const char* row = kHand[size_t(y)];
  for (int i = 0; i < x; ++i)
    if (!row[i]) return ' ';
  return row[x] ? row[x] : ' ';
}

void Put16(QByteArray& b, uint16_t v) {
  b.append(char(v & 0xFF));
  b.append(char(v >> 8));
}
void Put32(QByteArray& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

QByteArray HandCursorFileBytes() {
  // The picture: a bitmap header (height doubled: colour rows, then mask
  // rows), the colour rows bottom-up as blue, green, red, alpha, then the
  // mask rows bottom-up, one bit per pixel (1: transparent), 4 bytes a row.
  QByteArray image;
  Put32(image, 40);
  Put32(image, kSize);
  Put32(image, 2 * kSize);
  Put16(image, 1);
  Put16(image, 32);
  Put32(image, 0);
  Put32(image, kSize * kSize * 4);
  for (int i = 0; i < 4; ++i) Put32(image, 0);
  for (int y = kSize - 1; y >= 0; --y)
    for (int x = 0; x < kSize; ++x) {
      const char p = PixelAt(x, y);
      const char shade = p == '.' ? char(0xFF) : char(0x00);
      image.append(shade).append(shade).append(shade).append(p == ' ' ? char(0x00) : char(0xFF));
    }
  for (int y = kSize - 1; y >= 0; --y)
    for (int byte = 0; byte < kSize / 8; ++byte) {
      uint8_t bits = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (PixelAt(byte * 8 + bit, y) == ' ') bits |= uint8_t(0x80 >> bit);
      image.append(char(bits));
    }

  // The file: its directory (reserved, type 2 = cursor, one picture) and the
  // picture's entry, whose two words after the colour count are the hot spot.
  QByteArray file;
  Put16(file, 0);
  Put16(file, 2);
  Put16(file, 1);
  file.append(char(kSize)).append(char(kSize)).append(char(0)).append(char(0));
  Put16(file, kHotX);
  Put16(file, kHotY);
  Put32(file, uint32_t(image.size()));
  Put32(file, 22);
  return file + image;
}

}  // namespace ferrolink
