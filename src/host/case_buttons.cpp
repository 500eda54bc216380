/*
 * Maps a point on the case picture to a device button by testing it against a table of rectangles.
 */
#include "host/case_buttons.h"

namespace {
struct ButtonArea {
  int x_from, x_to;  // inclusive
  int y_from, y_to;  // inclusive; the whole band for the round buttons
  int index;
};
// The areas do not overlap, so their order does not matter. Rows 292 to 301 between up and down
// belong to neither: (110, 285) gives ButtonUp, (110, 295) gives -1.
constexpr ButtonArea Buttons[] = {
    {0, 16, ButtonBandTop, ButtonBandBottom - 1, ButtonPower},
    {25, 52, ButtonBandTop, ButtonBandBottom - 1, ButtonApp1},
    {64, 91, ButtonBandTop, ButtonBandBottom - 1, ButtonApp1 + 1},
    {100, 124, 280, 291, ButtonUp},
    {100, 124, 302, 313, ButtonDown},
    {135, 161, ButtonBandTop, ButtonBandBottom - 1, ButtonApp1 + 2},
    {174, 199, ButtonBandTop, ButtonBandBottom - 1, ButtonApp1 + 3},
};
}  // namespace

int CaseButtonAt(int xc, int yc) {
  if (yc < ButtonBandTop || yc >= ButtonBandBottom) return -1;
  for (const ButtonArea& b : Buttons)
    if (xc >= b.x_from && xc <= b.x_to && yc >= b.y_from && yc <= b.y_to) return b.index;
  return -1;
}
