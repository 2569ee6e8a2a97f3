#pragma once
// The window program's command line: a PDF file to open at once (how the desktop's "Open with"
// hands one over) and the start-and-quit check's --quit-after.
#include <QString>
#include <QStringList>
#include <optional>

class TForm1;

struct TCommandLine {
  QString File;                    // empty: start with no file
  std::optional<int> QuitAfterMs;  // press Exit after this many milliseconds
};

// Parses the arguments (the program name first). --help, --version and a wrong option print
// their text and end the process, as every Qt program does.
TCommandLine ParseCommandLine(const QStringList& arguments);

// Queues what the command line asks for, to run once the message loop starts: the file is
// opened as Open would open it, then Exit is pressed after the given time.
void StartFromCommandLine(TForm1& form, const TCommandLine& line);
