// `Splash`, the splash window: the first picture of the program folder's
// "/Splash/" folder, shown for a few seconds at start-up with a strip below
// it holding "Hide this at next startup" (stored as "ShowAgain").
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QWidget>

namespace ferrolink {

class Env;

class Splash final : public QWidget {
 public:
  explicit Splash(Env& env);

  // Decides whether to show, shows, waits, hides; returns after the wait.
  // Throws (to the start-up's trap) when "ShowAgain" is not a number or the
  // picture cannot be loaded; then nothing is shown.
  void SplashShow();
  // Waits `seconds` while window events run.
  void WaitSeconds(double seconds);
  // Stores the box's state as "ShowAgain": "1" ticked, "0" not.
  void Check1_Click();

  // The picture SplashShow would use: the first file of "/Splash/" in name
  // order, or an empty text when there is none.
  QString pictureFile() const;

  QLabel* Image1;
  QCheckBox* Check1;
  QFrame* Line1;  // left edge
  QFrame* Line2;  // top edge
  QFrame* Line3;  // right edge
  QFrame* Line4;  // bottom edge

 private:
  Env& env_;
};

}  // namespace ferrolink
