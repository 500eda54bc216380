// The outline of the handheld's case, in case-picture pixels (221 x 337): rounder at the
// bottom. The picture is drawn inside it and the realistic window is cut to it.
#pragma once
#include <QPainterPath>

inline QPainterPath CaseOutlinePath() {
  constexpr qreal w = 221, h = 337, top = 16, bottom = 30;
  QPainterPath path;
  path.moveTo(top, 0);
  path.lineTo(w - top, 0);
  path.quadTo(w, 0, w, top);
  path.lineTo(w, h - bottom);
  path.quadTo(w, h, w - bottom, h);
  path.lineTo(bottom, h);
  path.quadTo(0, h, 0, h - bottom);
  path.lineTo(0, top);
  path.quadTo(0, 0, top, 0);
  path.closeSubpath();
  return path;
}
