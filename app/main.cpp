// The window program: sets the application title, shows the main window, opens the file named
// on the command line, runs the message loop. --quit-after MS presses Exit after that many
// milliseconds (the start-and-quit check uses it).
#include <QApplication>
#include <QIcon>
#include <string>

#include "CommandLine.h"
#include "Dialogs.h"
#include "Unit1.h"
#include "pdf/platform/uPlatform.h"

int main(int argc, char** argv) {
  // Passwords and decrypted bytes pass through this process's memory.
  platform::DisableCoreDumps();
  // The manual page needs no window system: it is printed before the application starts.
  if (argc == 3 && std::string(argv[1]) == "--generate") return PrintGenerated(argv[2]);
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
