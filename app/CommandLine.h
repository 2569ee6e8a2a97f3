#pragma once
// The window program's command line: a PDF file to open at once (how the desktop's "Open with"
// hands one over) and the start-and-quit check's --quit-after.
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

class TForm1;

struct TCommandLine {
  QString File;                    // empty: start with no file
  std::optional<int> QuitAfterMs;  // press Exit after this many milliseconds
};

// Parses the arguments (the program name first). --help, --version, --generate and a wrong
// option print their text and end the process, as every Qt program does.
TCommandLine ParseCommandLine(const QStringList& arguments);

// The text --help prints, and the manual page: both from one table of the options.
QString HelpText();
std::string ManualPage();
// `--generate WHAT`: prints the manual page ("man"); the exit status.
int PrintGenerated(const std::string& what);

// Queues what the command line asks for, to run once the message loop starts: the file is
// opened as Open would open it, then Exit is pressed after the given time.
void StartFromCommandLine(TForm1& form, const TCommandLine& line);
