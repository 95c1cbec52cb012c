#include <QApplication>
#include <QString>

// Vantrel: with "/q" it asks a running copy to close; otherwise it would sit
// in the notification area. Removal warnings do not exist on this system, so
// for now it starts and ends quietly.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc > 1 && QString::fromLocal8Bit(argv[1]) == "/q") return 0;
  return 0;
}
