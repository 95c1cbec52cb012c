// A stand-in for a removal warning: one window with the title given on the
// command line and an OK button as its default, and the kind given second:
// "modal" or "modeless" for a dialog, "window" for a plain top-level window.
// Prints "shown 0x<id>" with the window's id once it is shown, and
// "accepted" and ends with 0 when OK is pressed.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) return 2;
  const QByteArray kind(argv[2]);
  std::unique_ptr<QWidget> window = kind == "window" ? std::make_unique<QWidget>() : std::make_unique<QDialog>();
  window->setWindowTitle(QString::fromUtf8(argv[1]));
  window->setWindowModality(kind == "modal" ? Qt::ApplicationModal : Qt::NonModal);
  auto* layout = new QVBoxLayout(window.get());
  auto* ok = new QPushButton("OK", window.get());
  ok->setDefault(true);
  ok->setFocus();  // outside a dialog Return presses a default button only when it has the focus
  layout->addWidget(ok);
  QObject::connect(ok, &QPushButton::clicked, [] {
    std::puts("accepted");
    std::fflush(stdout);
    QApplication::exit(0);
  });
  if (auto* dialog = qobject_cast<QDialog*>(window.get()))
    QObject::connect(dialog, &QDialog::rejected, [] { QApplication::exit(3); });
  window->show();
  std::printf("shown 0x%llx\n", static_cast<unsigned long long>(window->winId()));
  std::fflush(stdout);
  return app.exec();
}
