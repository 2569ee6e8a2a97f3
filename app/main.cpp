// The window program: sets the application title, shows the main window, opens the file named
// on the command line, runs the message loop. --quit-after MS presses Exit after that many
// milliseconds (the start-and-quit check uses it).
#include <QApplication>
#include <QIcon>

#include "CommandLine.h"
#include "Dialogs.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("parvex");
  QApplication::setApplicationVersion(PARVEX_VERSION);
  QApplication::setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));
  QApplication::setWindowIcon(QIcon::fromTheme("parvex", QIcon(":/parvex.png")));
  const TCommandLine line = ParseCommandLine(QApplication::arguments());

  TQtDialogs dialogs;
  TForm1 form(dialogs, NorvexLibraryFactory());
  form.show();
  StartFromCommandLine(form, line);
  return app.exec();
}
