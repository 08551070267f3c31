// Ferrolink: copies tables between Microsoft Access and SQL Server.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Ferrolink"));
  window.show();
  return app.exec();
}
