/* Drawing into the LCD frame buffer: text in 6 x 8 cells and single-pixel lines. */
#ifndef SCREEN_H
#define SCREEN_H
#include "device.h"

#define SCREEN_WIDTH 160
#define SCREEN_HEIGHT 160
#define CELL_WIDTH 6
#define CELL_HEIGHT 8
#define TEXT_COLUMNS 26 /* 26 cells of 6 pixels, starting 2 pixels from the left edge */
#define TEXT_ROWS 20
#define TEXT_LEFT 2

void ScreenClear(void);
/* Sets (value 1) or clears (0) the pixel rows y0..y1 over the whole width. */
void ScreenFillRows(int y0, int y1, int value);
/* Draws `text` from cell (column, row) to the end of the row, padding with blanks; the
   text is cut at the right edge. Inverse draws light text on a dark cell. */
void DrawTextLine(int column, int row, const char *text, int inverse);
/* Draws up to `count` characters from cell (column, row) without padding. */
void DrawChars(int column, int row, const char *text, int count, int inverse);
void SetPixel(int x, int y);
/* A line between two points; pixels outside the clip rows ymin..ymax are skipped. */
void DrawLine(int x0, int y0, int x1, int y1, int ymin, int ymax);

/* Decimal text of `value` into `out` (at least 11 bytes); returns the length. */
int FormatDecimal(char *out, uint32 value);
/* "hh:mm:ss" into `out` (at least 9 bytes). */
void FormatTime(char *out, uint32 rtctime);

#endif
