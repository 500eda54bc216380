/* Drawing into the LCD frame buffer with the firmware's own font. */
#include "screen.h"

#include "font5x7.h"

#define FRAME ((volatile uint8 *)FRAME_BUFFER)
#define ROW_BYTES (SCREEN_WIDTH / 8)

static void PutPixel(int x, int y, int value) {
  volatile uint8 *p = FRAME + y * ROW_BYTES + (x >> 3);
  uint8 bit = (uint8)(0x80 >> (x & 7));
  if (value)
    *p |= bit;
  else
    *p &= (uint8)~bit;
}

void ScreenClear(void) { ScreenFillRows(0, SCREEN_HEIGHT - 1, 0); }

void ScreenFillRows(int y0, int y1, int value) {
  volatile uint8 *p = FRAME + y0 * ROW_BYTES;
  volatile uint8 *end = FRAME + (y1 + 1) * ROW_BYTES;
  uint8 v = value ? 0xFF : 0x00;
  while (p < end) *p++ = v;
}

/* A cell is 6 pixels wide: the glyph's 5 columns and a blank one. Its bits are placed in
   a 16-bit window over the two frame bytes the cell may straddle. */
static void DrawCell(int column, int row, char c, int inverse) {
  int x = TEXT_LEFT + column * CELL_WIDTH;
  int offset = x & 7;
  int shift = 16 - CELL_WIDTH - offset;
  unsigned mask = 0x3Fu << shift;
  uint8 keep0 = (uint8)~(mask >> 8), keep1 = (uint8)~mask;
  volatile uint8 *p = FRAME + row * CELL_HEIGHT * ROW_BYTES + (x >> 3);
  const unsigned char *glyph;
  unsigned char ch = (unsigned char)c;
  int r;
  if (ch >= FONT_LATIN1_FIRST) { /* up to FONT_LATIN1_LAST, the last character */
    glyph = Font5x7Latin1[ch - FONT_LATIN1_FIRST];
  } else {
    if (ch < FONT_FIRST || ch > FONT_LAST) ch = '?';
    glyph = Font5x7[ch - FONT_FIRST];
  }
  for (r = 0; r < CELL_HEIGHT; ++r, p += ROW_BYTES) {
    unsigned bits = r < FONT_ROWS ? (unsigned)glyph[r] << 1 : 0;
    if (inverse) bits ^= 0x3F;
    bits <<= shift;
    p[0] = (uint8)((p[0] & keep0) | (bits >> 8));
    if (offset > 8 - CELL_WIDTH) p[1] = (uint8)((p[1] & keep1) | (bits & 0xFF));
  }
}

void DrawChars(int column, int row, const char *text, int count, int inverse) {
  if (row < 0 || row >= TEXT_ROWS) return;
  while (count-- > 0 && column < TEXT_COLUMNS) {
    if (column >= 0) DrawCell(column, row, *text, inverse);
    ++text;
    ++column;
  }
}

void DrawTextLine(int column, int row, const char *text, int inverse) {
  if (row < 0 || row >= TEXT_ROWS) return;
  for (; column < TEXT_COLUMNS; ++column) {
    char c = ' ';
    if (*text) c = *text++;
    if (column >= 0) DrawCell(column, row, c, inverse);
  }
}

void SetPixel(int x, int y) {
  if (x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT) PutPixel(x, y, 1);
}

void DrawLine(int x0, int y0, int x1, int y1, int ymin, int ymax) {
  int dx = x1 > x0 ? x1 - x0 : x0 - x1;
  int dy = y1 > y0 ? y1 - y0 : y0 - y1;
  int sx = x0 < x1 ? 1 : -1;
  int sy = y0 < y1 ? 1 : -1;
  int err = dx - dy;
  for (;;) {
    /* Both steps are judged on the error before either is taken: judged after the first,
       the second can miss the end point, and the line then runs on without end. */
    int e2 = 2 * err;
    if (y0 >= ymin && y0 <= ymax) SetPixel(x0, y0);
    if (x0 == x1 && y0 == y1) break;
    if (e2 > -dy) {
      err -= dy;
      x0 += sx;
    }
    if (e2 < dx) {
      err += dx;
      y0 += sy;
    }
  }
}

int FormatDecimal(char *out, uint32 value) {
  static const uint32 powers[] = {1000000000UL, 100000000UL, 10000000UL, 1000000UL, 100000UL,
                                  10000UL,      1000UL,      100UL,      10UL,      1UL};
  int n = 0;
  unsigned i;
  for (i = 0; i < sizeof powers / sizeof powers[0]; ++i) {
    char digit = '0';
    while (value >= powers[i]) {
      value -= powers[i];
      ++digit;
    }
    if (digit != '0' || n > 0 || i + 1 == sizeof powers / sizeof powers[0]) out[n++] = digit;
  }
  out[n] = 0;
  return n;
}

static void TwoDigits(char *out, unsigned v) {
  char tens = '0';
  while (v >= 10) {
    v -= 10;
    ++tens;
  }
  out[0] = tens;
  out[1] = (char)('0' + v);
}

void FormatTime(char *out, uint32 t) {
  TwoDigits(out, (unsigned)RTC_HOURS(t));
  out[2] = ':';
  TwoDigits(out + 3, (unsigned)RTC_MINUTES(t));
  out[5] = ':';
  TwoDigits(out + 6, (unsigned)RTC_SECONDS(t));
  out[8] = 0;
}
