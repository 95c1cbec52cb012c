// A stand-in for a removal warning: one dialog with the title and modality
// given on the command line and an OK button as its default. Prints
// "accepted" and ends with 0 when OK is pressed.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) return 2;
  QDialog dialog;
  dialog.setWindowTitle(QString::fromUtf8(argv[1]));
  dialog.setModal(QByteArray(argv[2]) == "modal");
  auto* layout = new QVBoxLayout(&dialog);
  auto* ok = new QPushButton("OK", &dialog);
  ok->setDefault(true);
  layout->addWidget(ok);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(&dialog, &QDialog::accepted, [] {
    std::puts("accepted");
    std::fflush(stdout);
    QApplication::exit(0);
  });
  QObject::connect(&dialog, &QDialog::rejected, [] { QApplication::exit(3); });
  dialog.show();
  return app.exec();
}
