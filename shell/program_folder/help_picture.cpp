// The connection help's picture (see help_picture.h).
#include "help_picture.h"

#include <QImage>
#include <QPixmap>
#include <stdexcept>

#include "shell/form1.h"

namespace ferrolink {

void WriteLocalConnectionPicture(Env& env, const QString& path) {
  Form1 form(env);
  form.setWindowTitle(QStringLiteral("Ferrolink"));
  form.Text1->setText(QStringLiteral("localhost\\SQLEXPRESS"));
  form.Text9->setText(QStringLiteral("1433"));
  form.Text2->setText(QStringLiteral("sa"));
  form.Text3->setText(QStringLiteral("password"));
  form.Text4->setText(QStringLiteral("Orders"));
  form.Check6->setChecked(true);
  form.Text5->setText(QStringLiteral("/home/me/Documents/orders.mdb"));
  form.ensurePolished();
  const QImage picture = form.grab().toImage();
  if (picture.isNull()) throw std::runtime_error("cannot draw the connection window");
  if (!picture.save(path, "JPG", 90))
    throw std::runtime_error("cannot write " + path.toStdString() + " (is Qt's JPEG plugin installed?)");
}

}  // namespace ferrolink
