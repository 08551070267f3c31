// Twips to pixels (see twips.h).
#include "shell/kit/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace ferrolink {

double ScreenDotsPerInch() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
  return dpi > 0 ? dpi : 96.0;
}

int TwipsToPixels(double twips) { return static_cast<int>(std::lround(twips * ScreenDotsPerInch() / 1440.0)); }

double PixelsToTwips(int pixels) { return pixels * 1440.0 / ScreenDotsPerInch(); }

void PlaceTwips(QWidget* w, double left, double top, double width, double height) {
  w->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

}  // namespace ferrolink
