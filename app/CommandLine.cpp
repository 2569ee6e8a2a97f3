/*
 * Describes the window program's command line from one table of options and a few paragraphs.
 * HelpText and ParseCommandLine pass the same table to QCommandLineParser, and ManualPage renders
 * it as roff through the manpage helpers. ParseCommandLine ends the process for help, version,
 * --generate and bad options. Otherwise it returns the file and the quit delay, which
 * StartFromCommandLine queues on the form's event loop.
 */
#include "CommandLine.h"

#include <QCommandLineParser>
#include <QTimer>
#include <cstdlib>
#include <iostream>

#include "ManualPage.h"
#include "Unit1.h"

namespace {

const char* const kProgram = "parvex";
const char* const kSummary = "window for protecting and unprotecting PDF files";

// What the program does: the first paragraph is --help's description too.
const char* const kAbout[] = {
    "Opens a window that shows a PDF file's facts (size, pages, page size, last change, encryption, the "
    "document's creation and modification dates, permissions and information fields), writes an encrypted copy of it (AES-256 unless another strength is chosen) under a "
    "user and an owner password with the permissions ticked, writes a decrypted copy given either password, "
    "checks a password, and saves changed information fields.",
    "Open (Ctrl+O) fills the read-only File Name field; an encrypted file asks for its password, and its pages "
    "and information show \"needs the password\" until one opens them. Paper Size is the first page's crop box "
    "in points, with the paper's name and the page's turn. Strength offers AES-256, AES-128 and 128-bit RC4 "
    "(only for readers that cannot open AES). The password fields are masked, each with a show/hide toggle; "
    "Encrypt asks for each new password a second time, and warns when the restrictions could be lifted by "
    "anyone (an empty owner password, or one equal to the user password), offering a random owner password. "
    "Encrypt and Decrypt suggest a new name beside the file (name-protected.pdf, name-unprotected.pdf) and ask "
    "before replacing a file. Verify Password (Enter in a password field) says which password matched. Save "
    "(Ctrl+S) writes the changed information fields into the file; Exit asks before dropping changed fields.",
    "A file named on the command line is opened at once, as is a PDF file dropped on the window. The desktop's "
    "\"Open with\" menu offers the program for PDF files. The usual Qt options (for example -platform NAME) are "
    "understood too.",
};

// The options: --help and the manual page are made from this table.
struct TOption {
  QStringList Names;
  // A non-empty value name makes QCommandLineOption take a value, and the manual page prints it in
  // italics after the names.
  const char* Value;  // empty for a flag
  const char* Text;
};
// ParseCommandLine picks entries by index 0 to 3, so reordering this table changes which option
// means what.
const TOption kOptions[] = {
    {{"h", "help"}, "", "Show the options and quit."},
    {{"v", "version"}, "", "Print the program's version and quit."},
    {{"quit-after"}, "ms", "Press Exit after <ms> milliseconds (for checks that start the window and close it)."},
    {{"generate"}, "what", "Print the manual page (man) and quit."},
};
const char* const kFileArgument = "A PDF file to open.";

QCommandLineOption OptionOf(const TOption& option) {
  return QCommandLineOption(option.Names, option.Text, option.Value);
}

}  // namespace

int PrintGenerated(const std::string& what) {
  // Only "man" is accepted; any other word prints to stderr and gives status 2.
  if (what != "man") {
    std::cerr << kProgram << ": --generate takes man\n";
    return 2;
  }
  std::cout << ManualPage();
  return 0;
}

std::string ManualPage() {
  std::string page = manpage::Heading(kProgram, kSummary, PARVEX_VERSION) +
                     ".SH SYNOPSIS\n\\fBparvex\\fR [\\fIoptions\\fR] [\\fIfile\\fR]\n.SH DESCRIPTION\n";
  // Each paragraph is escaped by Roff and followed by a .PP paragraph break.
  for (const char* paragraph : kAbout) page += manpage::Roff(paragraph) + "\n.PP\n";
  page += ".SH OPTIONS\n.TP\n\\fIfile\\fR\n" + manpage::Roff(kFileArgument) + "\n";
  for (const TOption& option : kOptions) {
    std::string term;
    for (const QString& name : option.Names) {
      if (!term.empty()) term += "\\fR, \\fP";
      // A one-letter name gets a single dash, so {"h", "help"} renders as -h, --help.
      term += manpage::OptionTerm((name.size() == 1 ? "-" : "--") + name.toStdString(), "");
    }
    if (*option.Value) term += " \\fI" + manpage::Roff(option.Value) + "\\fR";
    page += ".TP\n" + term + "\n" + manpage::Roff(option.Text) + "\n";
  }
  return page + ".SH \"SEE ALSO\"\n.BR parvex\\-cli (1)\n";
}

QString HelpText() {
  QCommandLineParser options;
  // Only the first paragraph is the description that --help shows.
  options.setApplicationDescription(kAbout[0]);
  for (const TOption& option : kOptions) options.addOption(OptionOf(option));
  options.addPositionalArgument("file", kFileArgument, "[file]");
  return options.helpText();
}

TCommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser options;
  options.setApplicationDescription(kAbout[0]);
  const QCommandLineOption help = OptionOf(kOptions[0]), version = OptionOf(kOptions[1]),
                           quitAfter = OptionOf(kOptions[2]), generate = OptionOf(kOptions[3]);
  for (const QCommandLineOption& option : {help, version, quitAfter, generate}) options.addOption(option);
  options.addPositionalArgument("file", kFileArgument, "[file]");
  // process() prints an error and exits on an unknown option or a missing value.
  options.process(arguments);
  // showHelp and showVersion both end the process, so the checks below run only when neither
  // option is set.
  if (options.isSet(help)) options.showHelp(0);
  if (options.isSet(version)) options.showVersion();
  if (options.isSet(generate)) std::exit(PrintGenerated(options.value(generate).toStdString()));

  TCommandLine line;
  // Only the first positional argument is used; any others are ignored.
  if (!options.positionalArguments().isEmpty()) line.File = options.positionalArguments().first();
  // toInt gives 0 for text that is not a number. The field is still set then, so Exit is queued at
  // once.
  if (options.isSet(quitAfter)) line.QuitAfterMs = options.value(quitAfter).toInt();
  return line;
}

void StartFromCommandLine(TForm1& form, const TCommandLine& line) {
  if (!line.File.isEmpty()) {
    // The name is copied into the lambda. The form is captured by reference, and passing it as
    // context drops the timer if the form is destroyed.
    const QString file = line.File;
    // A zero delay runs the open only after the event loop has started.
    QTimer::singleShot(0, &form, [&form, file] { form.OpenFile(file); });
  }
  // The check is whether the optional is set, not its value, so --quit-after 0 also queues Exit.
  if (line.QuitAfterMs) QTimer::singleShot(*line.QuitAfterMs, &form, [&form] { form.Exit(); });
}
