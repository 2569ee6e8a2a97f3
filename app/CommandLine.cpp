#include "CommandLine.h"

#include <QCommandLineParser>
#include <QTimer>

#include "Unit1.h"

TCommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser options;
  options.addHelpOption();
  options.addVersionOption();
  QCommandLineOption quitAfter("quit-after", "Press Exit after <ms> milliseconds.", "ms");
  options.addOption(quitAfter);
  options.addPositionalArgument("file", "A PDF file to open.", "[file]");
  options.process(arguments);

  TCommandLine line;
  if (!options.positionalArguments().isEmpty()) line.File = options.positionalArguments().first();
  if (options.isSet(quitAfter)) line.QuitAfterMs = options.value(quitAfter).toInt();
  return line;
}

void StartFromCommandLine(TForm1& form, const TCommandLine& line) {
  if (!line.File.isEmpty()) {
    const QString file = line.File;
    QTimer::singleShot(0, &form, [&form, file] { form.OpenFile(file); });
  }
  if (line.QuitAfterMs) QTimer::singleShot(*line.QuitAfterMs, &form, [&form] { form.Exit(); });
}
