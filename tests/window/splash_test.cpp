// The splash window: which picture, the window's size and frame, the
// "ShowAgain" rule and the check box.
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "shell/splash.h"
#include "shell/kit/twips.h"
#include "tests/window/window_test_support.h"

namespace ferrolink {
namespace {

class SplashTest : public ::testing::Test {
 protected:
  SplashTest() {
    qputenv("FERROLINK_DEVELOPMENT_RUN", "1");  // 0.4 s instead of 4 s
    env.program_folder = dir.path();
  }
  ~SplashTest() override { qunsetenv("FERROLINK_DEVELOPMENT_RUN"); }
  void picture(const QString& name, int width, int height) {
    QDir().mkpath(dir.path() + "/Splash");
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(dir.path() + "/Splash/" + name, "PNG"));
  }
  void file(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(dir.path() + "/Splash");
    ASSERT_TRUE(testing::WriteFile(dir.path() + "/Splash/" + name, bytes));
  }
  // Shows the splash and notes whether it was on screen during its wait.
  bool showAndWatch() {
    bool seen = false;
    watcher = std::make_unique<ShowWatcher>(&seen);
    splash.installEventFilter(watcher.get());
    splash.SplashShow();
    return seen;
  }
  struct ShowWatcher : QObject {
    explicit ShowWatcher(bool* seen) : seen_(seen) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Show) *seen_ = true;
      return false;
    }
    bool* seen_;
  };

  QTemporaryDir dir;
  testing::TestEnv env;
  Splash splash{env};
  std::unique_ptr<ShowWatcher> watcher;
};

TEST_F(SplashTest, NoFolderOrEmptyFolderNoSplash) {
  EXPECT_FALSE(showAndWatch());
  QDir().mkpath(dir.path() + "/Splash");
  EXPECT_FALSE(showAndWatch());
  EXPECT_EQ(env.test_events().pumps, 0);
}

TEST_F(SplashTest, OnePictureSizedWithItsStripCentredThenHidden) {
  picture("logo.png", 300, 200);
  EXPECT_TRUE(showAndWatch());
  EXPECT_FALSE(splash.isVisible());
  EXPECT_GT(env.test_events().pumps, 0);  // events ran during the wait
  const int strip = TwipsToPixels(300);
  EXPECT_EQ(splash.size(), QSize(300, 200 + strip));
  EXPECT_EQ(splash.windowTitle(), "Ferrolink");
  EXPECT_EQ(splash.Image1->geometry(), QRect(0, 0, 300, 200 + strip));
  EXPECT_EQ(splash.Check1->x(), TwipsToPixels(120));
  EXPECT_EQ(splash.Check1->y(), 200 + strip - splash.Check1->height() - TwipsToPixels(20));
  EXPECT_EQ(splash.Line1->x(), 0);
  EXPECT_EQ(splash.Line2->y(), 0);
  EXPECT_EQ(splash.Line3->x(), TwipsToPixels(PixelsToTwips(300) - 10));
  EXPECT_EQ(splash.Line4->y(), TwipsToPixels(PixelsToTwips(200 + strip) - 10));
  const QRect screen = splash.screen()->geometry();
  EXPECT_EQ(splash.x(), screen.left() + (screen.width() - splash.frameGeometry().width()) / 2);
}

TEST_F(SplashTest, SeveralPicturesTheFirstInListingOrder) {
  picture("b-second.png", 300, 200);
  picture("a-first.png", 120, 80);
  EXPECT_TRUE(showAndWatch());
  EXPECT_EQ(splash.width(), 120);
}

TEST_F(SplashTest, ABrokenPictureIsAnErrorAndNothingShows) {
  file("a.png", "not a picture at all");
  picture("b.png", 300, 200);
  EXPECT_ANY_THROW(splash.SplashShow());
  EXPECT_FALSE(splash.isVisible());
}

TEST_F(SplashTest, ShowAgainRule) {
  picture("logo.png", 300, 200);
  env.store().put("ShowAgain", "1");
  EXPECT_FALSE(showAndWatch());
  env.store().put("ShowAgain", "0");
  EXPECT_TRUE(showAndWatch());
  env.store().put("ShowAgain", "Yes");
  EXPECT_ANY_THROW(splash.SplashShow());
  env.store().put("ShowAgain", "");
  EXPECT_ANY_THROW(splash.SplashShow());
}

TEST_F(SplashTest, HideAtNextStartupStoresOneThenZero) {
  splash.Check1->click();
  EXPECT_EQ(env.store().get("ShowAgain"), "1");
  splash.Check1->click();
  EXPECT_EQ(env.store().get("ShowAgain"), "0");
  EXPECT_EQ(splash.Check1->text(), "Hide this at next startup");
}

TEST_F(SplashTest, WaitSecondsRunsEventsForTheWholeTime) {
  QElapsedTimer t;
  t.start();
  splash.WaitSeconds(0.2);
  EXPECT_GE(t.elapsed(), 200);
  EXPECT_GT(env.test_events().pumps, 1);
}

}  // namespace
}  // namespace ferrolink
