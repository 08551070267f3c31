// The splash window (see splash.h).
#include "shell/splash.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPalette>
#include <QPixmap>
#include <QImageReader>
#include <QThread>
#include <stdexcept>

#include "platform/env.h"
#include "shell/kit/main_helpers.h"
#include "shell/kit/settings_keys.h"
#include "shell/kit/twips.h"

namespace ferrolink {
namespace {

QFrame* NewLine(QWidget* parent, const char* name, bool vertical) {
  auto* line = new QFrame(parent);
  line->setObjectName(QString::fromLatin1(name));
  line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setLineWidth(1);
  QPalette p = line->palette();
  p.setColor(QPalette::WindowText, Qt::black);
  line->setPalette(p);
  return line;
}

// Places a one-pixel line from (x1, y1) to (x2, y2), in twips; the far ends
// beyond the window are clipped by it.
void PlaceLine(QFrame* line, double x1, double y1, double x2, double y2) {
  const int left = TwipsToPixels(std::min(x1, x2)), top = TwipsToPixels(std::min(y1, y2));
  const int width = std::max(1, TwipsToPixels(std::abs(x2 - x1)));
  const int height = std::max(1, TwipsToPixels(std::abs(y2 - y1)));
  line->setGeometry(left, top, width, height);
}

}  // namespace

Splash::Splash(Env& env) : QWidget(nullptr, Qt::SplashScreen | Qt::WindowStaysOnTopHint), env_(env) {
  setObjectName(QStringLiteral("Splash"));
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setAutoFillBackground(true);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Check1 = new QCheckBox(QStringLiteral("Hide this at next startup"), this);
  Check1->setObjectName(QStringLiteral("Check1"));
  QFont f(QStringLiteral("Arial"));
  f.setPointSizeF(9);
  f.setBold(true);
  Check1->setFont(f);
  Check1->setPalette(p);
  Check1->setBackgroundRole(QPalette::Window);  // a button would fill with the button colour
  Check1->setAutoFillBackground(true);
  PlaceTwips(Check1, 120, 0, 4215, 375);
  connect(Check1, &QCheckBox::toggled, this, [this](bool) {
    try {
      Check1_Click();
    } catch (const std::exception& e) {
      // The box's handler has no error report; the failure goes to the log.
      qWarning("Ferrolink: cannot save \"ShowAgain\": %s", e.what());
    }
  });

  Line1 = NewLine(this, "Line1", true);
  Line2 = NewLine(this, "Line2", false);
  Line3 = NewLine(this, "Line3", true);
  Line4 = NewLine(this, "Line4", false);
}

QString Splash::pictureFile() const {
  const QString folder = env_.programFolder() + QStringLiteral("/Splash/");
  const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
  return names.isEmpty() ? QString() : folder + names.first();
}

void Splash::SplashShow() {
  // 1. "ShowAgain" as a number; anything else is a conversion error.
  const QString stored = ReadSetting(env_, keys::kShowAgain, QStringLiteral("0"));
  bool ok = false;
  const double show_again = stored.trimmed().toDouble(&ok);
  if (!ok) throw std::runtime_error("Type mismatch: \"ShowAgain\" is \"" + stored.toStdString() + "\"");
  if (show_again != 0) return;
  // 2, 3. The first file of the folder.
  const QString path = pictureFile();
  if (path.isEmpty() || !FileExists(path)) return;
  // 4, 5. Caption and picture at its natural size.
  setWindowTitle(QStringLiteral("Ferrolink"));
  QImageReader reader(path);
  const QImage image = reader.read();
  if (image.isNull())
    throw std::runtime_error("Invalid picture: " + path.toStdString() + " (" + reader.errorString().toStdString() +
                             ")");
  const QPixmap picture = QPixmap::fromImage(image);
  Image1->setPixmap(picture);
  // 6, 7. The picture control grows by a 300-twip strip; the window takes its size.
  const int strip = TwipsToPixels(300);
  Image1->setGeometry(0, 0, picture.width(), picture.height() + strip);
  setFixedSize(Image1->width(), Image1->height());
  // 8. The check box sits at the bottom of the strip.
  Check1->move(Check1->x(), Image1->height() - Check1->height() - TwipsToPixels(20));
  Check1->raise();
  // 9. The frame: left, top, right and bottom edges.
  const double w = PixelsToTwips(Image1->width()), h = PixelsToTwips(Image1->height());
  PlaceLine(Line1, 0, 0, 0, 10000);
  PlaceLine(Line2, 0, 0, 10000, 0);
  PlaceLine(Line3, w - 10, 0, w - 10, 10000);
  PlaceLine(Line4, 0, h - 10, 10000, h - 10);
  for (QFrame* line : {Line1, Line2, Line3, Line4}) line->raise();
  // 10–12. Show, centre, wait, hide (the window stays for the rest of the run).
  show();
  CenterWindow(this);
  WaitSeconds(InDevelopmentRun() ? 0.4 : 4.0);
  hide();
}

void Splash::WaitSeconds(double seconds) {
  QElapsedTimer clock;  // monotonic: a wait across midnight still ends on time
  clock.start();
  while (clock.elapsed() < seconds * 1000.0) {
    env_.events().processPendingEvents();
    QThread::msleep(2);  // keeps the wait from eating a whole processor
  }
}

void Splash::Check1_Click() {
  SaveSetting(env_, keys::kShowAgain, Check1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace ferrolink
