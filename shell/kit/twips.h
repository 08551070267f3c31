// Twips (1/1440 inch), the unit the windows' designs are written in, and
// their conversion to pixels at the screen's resolution.
#pragma once

#include <QRect>
#include <QWidget>

namespace ferrolink {

// Pixels per inch of the primary screen (96 when there is none).
double ScreenDotsPerInch();

int TwipsToPixels(double twips);
double PixelsToTwips(int pixels);

// Places `w` at (left, top) with (width, height), all in twips.
void PlaceTwips(QWidget* w, double left, double top, double width, double height);

}  // namespace ferrolink
