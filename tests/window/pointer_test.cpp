// The pointer convention: the busy pointer per window, the hand over push
// buttons, and HAND-M.CUR read with its hot spot.
#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/cursor_file.h"
#include "platform/qt_events.h"
#include "shell/kit/pointer_convention.h"
#include "tests/window/window_test_support.h"

namespace ferrolink {
namespace {

// A 32 x 32 cursor file, 1 bit per pixel, hot spot (5, 9).
QByteArray CursorFileBytes() {
  QByteArray b;
  auto le16 = [&](int v) { b.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
  auto le32 = [&](int v) { le16(v & 0xffff); le16((v >> 16) & 0xffff); };
  const int image_size = 40 + 8 + 32 * 4 + 32 * 4;
  le16(0); le16(2); le16(1);                   // ICONDIR: cursor, one image
  b.append(char(32)).append(char(32)).append(char(2)).append(char(0));
  le16(5); le16(9);                            // hot spot
  le32(image_size); le32(22);
  le32(40); le32(32); le32(64); le16(1); le16(1); le32(0); le32(32 * 4 * 2); le32(0); le32(0); le32(2); le32(0);
  le32(0x000000); le32(0xffffff);              // palette
  for (int row = 0; row < 32; ++row) le32(row < 16 ? -1 : 0);   // XOR mask
  for (int row = 0; row < 32; ++row) le32(row % 2 ? 0 : -1);    // AND mask
  return b;
}

TEST(CursorFile, ReadsTheHotSpotAndRejectsOtherFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(testing::WriteFile(dir.path() + "/HAND-M.CUR", CursorFileBytes()));
  const std::optional<QCursor> cursor = LoadCursorFile(dir.path() + "/HAND-M.CUR");
  ASSERT_TRUE(cursor.has_value());
  EXPECT_EQ(cursor->hotSpot(), QPoint(5, 9));
  EXPECT_EQ(cursor->pixmap().size(), QSize(32, 32));
  EXPECT_FALSE(LoadCursorFile(dir.path() + "/missing.cur").has_value());
  QFile junk(dir.path() + "/junk.cur");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a cursor");
  junk.close();
  EXPECT_FALSE(LoadCursorFile(dir.path() + "/junk.cur").has_value());

  // The hand the build puts beside the program: 32-bit colour with a mask,
  // pointing with the finger tip at (5, 0), transparent around the hand.
  const std::optional<QCursor> hand = LoadCursorFile(FERROLINK_BINARY_DIR "/HAND-M.CUR");
  ASSERT_TRUE(hand.has_value());
  EXPECT_EQ(hand->hotSpot(), QPoint(5, 0));
  const QImage picture = hand->pixmap().toImage();
  ASSERT_EQ(picture.size(), QSize(32, 32));
  EXPECT_EQ(qAlpha(picture.pixel(31, 31)), 0);
  EXPECT_EQ(qAlpha(picture.pixel(5, 0)), 255);
  EXPECT_EQ(QColor(picture.pixel(6, 5)), QColor(Qt::white));
}

struct Window {
  QWidget window;
  QLineEdit* text = new QLineEdit(&window);
  QPushButton* button = new QPushButton("Next >", &window);
};

TEST(BusyPointer, PerWindowAndTextBoxesGetTheirOwnPointerBack) {
  UiEvents& events = QtWindowEvents();
  Window a, b;
  events.setBusy(&a.window, true);
  EXPECT_TRUE(events.isBusy(&a.window));
  EXPECT_TRUE(events.isBusy(a.text));  // any control answers for its window
  EXPECT_FALSE(events.isBusy(&b.window));
  EXPECT_EQ(a.window.cursor().shape(), Qt::WaitCursor);
  EXPECT_EQ(a.text->cursor().shape(), Qt::WaitCursor);
  EXPECT_NE(b.window.cursor().shape(), Qt::WaitCursor);
  events.setBusy(&a.window, true);  // twice is once
  events.setBusy(&a.window, false);
  EXPECT_FALSE(events.isBusy(&a.window));
  EXPECT_EQ(a.window.cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(a.text->cursor().shape(), Qt::IBeamCursor);
}

void Enter(QWidget* w) {
  QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(w, &e);
}

TEST(PointerConventionTest, HandOverButtonsDefaultElsewhereNothingWhileBusy) {
  QTemporaryDir dir;
  ASSERT_TRUE(testing::WriteFile(dir.path() + "/HAND-M.CUR", CursorFileBytes()));
  testing::TestEnv env;
  Window w;
  PointerConvention pointer(env, &w.window);
  Enter(w.button);  // no custom pointer yet: the default arrow
  EXPECT_FALSE(w.window.testAttribute(Qt::WA_SetCursor));
  ASSERT_TRUE(pointer.loadCustomPointer(dir.path() + "/HAND-M.CUR"));
  Enter(w.button);
  EXPECT_EQ(w.window.cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(w.window.cursor().hotSpot(), QPoint(5, 9));
  Enter(w.text);
  EXPECT_EQ(w.window.cursor().shape(), Qt::ArrowCursor);
  env.events().setBusy(&w.window, true);
  Enter(w.button);
  EXPECT_EQ(w.window.cursor().shape(), Qt::ArrowCursor);  // left alone while busy
  EXPECT_FALSE(pointer.loadCustomPointer(dir.path() + "/missing.cur"));
  EXPECT_TRUE(pointer.customPointer().has_value());
}

}  // namespace
}  // namespace ferrolink
