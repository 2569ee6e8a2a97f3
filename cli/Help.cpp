/*
 * Builds every piece of the tool's documentation from one set of tables and renders it three ways.
 * The tables are the program paragraphs, the per-command docs, the exit statuses, the error codes
 * and the examples. ProgramHelp and CommandHelp produce plain text for --help by wrapping text
 * with Fill and lining up columns with Rows. ManualPage emits man(7) markup, and BashCompletion
 * emits a completion script. OptionSpecOf turns the same CommandDocs into the option parser's
 * spec, so the parser accepts what a command documents, plus --help. ShortOf supplies the
 * one-letter forms that every renderer and the spec share.
 */
#include "Help.h"

#include <algorithm>
#include <sstream>

#include "ManualPage.h"

namespace cli {

namespace {

// Used in usage lines, in each manual synopsis, in the manual heading and in the closing hint of
// ProgramHelp.
const char* const kProgram = "parvex-cli";
// Appears only in the manual page heading.
const char* const kSummary = "show, encrypt, decrypt and edit PDF files from the command line";

// What the whole program does; the paragraphs marked Brief are in `--help` too.
struct Paragraph {
  // True puts the paragraph in ProgramHelp as well; ManualPage's DESCRIPTION prints every
  // paragraph whatever this says.
  bool Brief;
  const char* Text;
};
// Rendered in array order in both outputs; in the manual, consecutive paragraphs are separated by
// .PP.
const Paragraph kAbout[] = {
    {false,
     "parvex-cli protects and unprotects PDF files. It shows a file's facts, writes an encrypted copy (AES-256, "
     "AES-128, or RC4 at 128 or 40 bits) under a user and an owner password with chosen permissions, writes a "
     "decrypted copy given either password, tells which password a given one is, and changes the information "
     "fields."},
    {false,
     "Every revision of the standard security handler is read: RC4 at 40 to 128 bits, crypt filters with RC4 or "
     "AES-128, and AES-256. Passwords are typed as UTF-8 text: AES-256 uses it after SASLprep (at most 127 "
     "bytes), the older methods its PDFDocEncoding form, and a password with a character PDFDocEncoding lacks is "
     "refused for them. On opening, a password is also tried in the other forms other tools hash it in."},
    {false,
     "Copies lose nothing: every object of the source is copied as it is, and only what must change (strings and "
     "stream data when crypting, the information dictionary, the trailer) is rewritten. A result replaces a file "
     "only once it is complete and has been read back whole; a failure leaves the old file as it was."},
    {false,
     "Damaged files (a missing or wrong cross-reference table, a cut end, a wrong stream length) are repaired "
     "from a scan of their objects; each repair is reported as a 'warning:' line on standard error."},
    {true,
     "A file named '-' is standard input when read (IN, FILE; kept in a temporary file first when it is a pipe) "
     "and standard output when written (OUT, --output; once the copy is complete). An output that is a device, "
     "FIFO, socket or folder is refused, and a read-only one unless --force; OUT may not be IN. A replaced file keeps its mode and "
     "owner, given only once the copy is complete, and a decrypted copy is no more open than IN; until then the "
     "copy is readable by its owner alone and, where the system allows, has no name. An in-place set-info holds a "
     "lock from reading to replacing, so a second run waits; it also waits, for up to a minute, while another "
     "run reads the file. SIGINT, SIGTERM and SIGHUP remove the temporary "
     "files and leave the old output as it was; so does a reader of standard output that goes away (a broken "
     "pipe). Every failure names the file and says what failed, with the system's reason where there is one."},
    {true,
     "Passwords: one given on the command line (--password PW, --user-password PW, --owner-password PW) can be "
     "read by other users of the machine while the tool starts and stays in the shell's history; the tool blanks "
     "it from its argument list at once, but the safe forms are a file (--password-file F, --user-password-file "
     "F, --owner-password-file F), standard input (F as '-'), and the prompt of encrypt, decrypt, info and verify, "
     "which asks without echo on a terminal when no password option is given. The tool writes no core dump."},
};

// The options of the program itself, given instead of a command.
const OptionDoc kProgramOptions[] = {
    {"help", "", "show this text; after a command, that command's options"},
    {"version", "", "print the program's version"},
    {"generate", "WHAT", "print the manual page (man) or the bash completion script (bash-completion)",
     TValueKind::Word, "man bash-completion"},
};

// Status is text rather than a number so that one row can name several statuses, as "129, 130,
// 143" does.
struct ExitDoc {
  const char* Status;
  const char* Text;
};
// Rendered in this order as two-column rows in --help and as .TP entries in the manual's EXIT
// STATUS section.
const ExitDoc kExitStatuses[] = {
    {"0", "done"},
    {"1", "any other failure"},
    {"2", "wrong usage (an unknown option, an option given twice), for every command"},
    {"3", "wrong password, or a private key that is not a recipient's (or a key file its passphrase does not "
          "open); for requires-password: the file opens without one"},
    {"4", "not a PDF file, or damaged beyond repair"},
    {"5", "a file could not be read or written, or the source changed while it was copied"},
    {"6", "wrong state: a file that is already encrypted, or not encrypted (decrypt, verify); for info: a file "
          "encrypted in a way that is not handled (another security handler, such as certificate security) or "
          "under a damaged encryption dictionary, so that neither its pages nor its information can be read (the "
          "facts that can be are still shown)"},
    {"7", "for is-encrypted and requires-password: the file is not encrypted (2 up to version 2.0)"},
    {"129, 130, 143", "interrupted by SIGHUP, SIGINT or SIGTERM; nothing is left behind"},
    {"141", "standard output was closed before all was written (its reader went away, as with '| head'); nothing "
            "is left behind"},
};

// The library's result codes a failure of the tool can carry; --json output gives the number.
const int32_t kErrorCodes[] = {
    TNorvex::kCodeInputUnopened, TNorvex::kCodeOutputUnreplaced, TNorvex::kCodeWriteFailed,
    TNorvex::kCodeWrongPassword, TNorvex::kCodeNotStandard,      TNorvex::kCodeAlreadyEncrypted,
    TNorvex::kCodeDamaged,       TNorvex::kCodeCopyUnsound,      TNorvex::kCodeSourceChanged,
    TNorvex::kCodeKeyDamaged,    TNorvex::kCodeNotCertificate,   TNorvex::kCodeKeyUnreadable,
    TNorvex::kCodeNotRecipient,  TNorvex::kCodeProtectionLocked, TNorvex::kCodeNoMemory,
    TNorvex::kCodeInternal,
};
// Appears only in the manual, as the introduction to ERROR CODES; each code of kErrorCodes follows
// it with the library's message for that code.
const char* const kErrorCodesIntro =
    "Messages say what failed in words. With --json, a failure prints instead of the result one object on "
    "standard output: {\"schema\": 2, \"error\": {\"code\": N, \"exit_status\": S, \"message\": \"...\"}}, "
    "where message is the line of standard error without the program's name and code is null for a failure "
    "that is not one of these:";

// Printed unchanged: indented by two spaces in --help, and between .nf and .fi in the manual so
// their spacing survives.
const char* const kExamples[] = {
    "parvex-cli info report.pdf",
    "parvex-cli encrypt report.pdf locked.pdf --user-password open --owner-password admin --allow print",
    "parvex-cli decrypt locked.pdf open.pdf --password admin",
    "parvex-cli encrypt report.pdf for-two.pdf --recipient alice.crt --recipient bob.crt=print --allow all",
    "parvex-cli decrypt for-two.pdf open.pdf --key alice.p12 --key-password-file pass.txt",
    "parvex-cli encrypt old-rc4.pdf aes.pdf --password admin --user-password open --owner-password admin2",
    "parvex-cli set-info report.pdf --title \"Annual report\" --author \"A. Writer\"",
    "parvex-cli decrypt locked.pdf - --password-file pw.txt | parvex-cli info -",
    "PDF_PASSWORD=secret parvex-cli decrypt locked.pdf open.pdf --password-env PDF_PASSWORD",
    "parvex-cli batch jobs.jsonl > report.jsonl; parvex-cli batch jobs.jsonl --skip-done report.jsonl > rest.jsonl",
};

// The one-letter forms of the common options, the same letter for one option in every command.
const std::pair<char, const char*> kShortForms[] = {
    {'p', "password"}, {'u', "user-password"}, {'o', "owner-password"}, {'s', "strength"},
    {'a', "allow"},    {'q', "quiet"},         {'f', "force"},          {'j', "json"},
};
// Linear search of kShortForms by long name; since one table serves all commands, a letter means
// the same option everywhere, and OptionSpecOf registers it only for commands that document that
// option.
char ShortOf(const std::string& name) {
  for (const auto& [letter, option] : kShortForms)
    if (name == option) return letter;
  // A zero char means there is no short form; callers test the result as a boolean.
  return 0;
}

// Options several commands share.
OptionDoc PasswordFile() {
  // The File kind makes the completion script offer file names for the value.
  return {"password-file", "F", "read the password from the first line of F ('-' for standard input)",
          TValueKind::File};
}
// The option name and the text both derive from `option`: the default gives "password-env" with
// "read the password from ...", while "key-password" gives "key-password-env" with "read the
// password of --key-password from ...".
OptionDoc PasswordEnv(const std::string& option = "password") {
  return {option + "-env", "NAME", "read the " + (option == "password" ? std::string("password") : "password of --" + option) +
                                       " from the environment variable NAME"};
}
// The private key of a certificate-protected file.
std::vector<OptionDoc> KeyOptions() {
  // Five entries in a fixed order: encrypt picks them by index [0] to [4], and WithKeyOptions
  // inserts all of them, so reordering changes both commands' option lists.
  return {{"key", "F",
           "open a certificate-protected file with a recipient's private key: a PKCS#12 file (.p12, .pfx), or a "
           "PEM private key with --cert",
           TValueKind::File},
          {"cert", "F", "the certificate (PEM or DER) of the PEM private key --key names", TValueKind::File},
          {"key-password", "PW", "the passphrase of the PKCS#12 file or the encrypted PEM key (default: none)"},
          {"key-password-file", "F", "read it from the first line of F ('-' for standard input)", TValueKind::File},
          PasswordEnv("key-password")};
}
// A command's options with the key options put after the first `at` of them.
std::vector<OptionDoc> WithKeyOptions(std::vector<OptionDoc> options, size_t at) {
  const std::vector<OptionDoc> key = KeyOptions();
  // std::min clamps `at` to the list's size, so a position past the end appends the key options
  // instead of forming an invalid iterator. With decrypt's `at` of 3, they land after --password,
  // --password-file and --password-env.
  options.insert(options.begin() + static_cast<std::ptrdiff_t>(std::min(at, options.size())), key.begin(), key.end());
  return options;
}
// Shared by every command that reads a PDF, so the flag and its wording stay identical across
// commands.
OptionDoc NoRepair() {
  return {"no-repair", "", "refuse a damaged file instead of repairing it (each repair is reported as a warning)"};
}
OptionDoc Quiet() {
  return {"quiet", "", "show no progress bar (there is none when standard error is not a terminal); results, "
                       "warnings and errors are still printed"};
}
// The Word kind with its three words lets the completion script offer preserve, generate and
// disable.
OptionDoc ForceOut() {
  return {"force", "", "replace OUT even when it is read-only; write to standard output (OUT as '-') even when it is a terminal"};
}
OptionDoc ObjectStreams() {
  return {"object-streams", "MODE",
          "how the copy writes the objects IN keeps in object streams: preserve (the default) keeps them in object "
          "streams under a cross-reference stream; generate puts every object that may be in one (no stream, "
          "no encryption dictionary) into new object streams of up to 100 each; disable writes every object "
          "plainly under one classic cross-reference table",
          TValueKind::Word, "preserve generate disable"};
}

// The order of this list is the order of the --help command rows, the manual's synopsis and
// COMMANDS sections, and the completion script's command words and case arms. Options keep their
// listed order in every output.
std::vector<CommandDoc> MakeCommandDocs() {
  return {
      {"encrypt",
       "IN OUT",
       "write an encrypted copy of IN to OUT (AES-256 by default), or change the protection of an encrypted IN",
       {"Writes an encrypted copy of the unencrypted IN to OUT (standard security handler). OUT is replaced only "
        "when the copy is complete. At least one password must be given (an empty one as --user-password ''), or "
        "typed at the terminal, where each is asked twice.",
        "Given the password of an encrypted IN (--password, --password-file or --password-env), writes it under the "
        "new passwords, rights and strength in one pass: each string and stream is decrypted with IN's keys and "
        "encrypted with the new ones in memory, so nothing decrypted is ever written to a file. Without --allow the "
        "copy keeps IN's rights; without --strength it is AES-256. A password that opens nothing exits 3 and "
        "writes nothing; a new strength weaker than IN's is warned about.",
        "A signed IN (a signature field that holds a signature) is encrypted as any other, with a warning that the "
        "copy's signatures will no longer verify: encrypting changes the bytes they cover.",
        "CERTIFICATES. With --recipient CERT (repeatable), the copy is protected for people instead of passwords "
        "(certificate security, /Adobe.PubSec, adbe.pkcs7.s5): only the holder of a private key whose "
        "certificate is named opens it, with the rights --allow gives (or, written CERT=LIST, rights of its own; "
        "recipients with the same rights share one envelope). AES-256 by default, or --strength aes-128. The file "
        "key is sealed in CMS envelopes (AES-256-CBC, RSA key transport), so certificates must hold RSA keys. "
        "Given the password of an encrypted IN, the copy changes its protection from the password to the "
        "certificates; given a recipient's private key (--key) of a certificate-protected IN, it changes the "
        "protection to the new passwords, or to the new recipients, where the envelope the key opens allows "
        "changing the protection (a recipient given every right gets that; otherwise it is refused with code 418, "
        "nothing written). decrypt and info take --key for such a copy."},
       {{"recipient", "CERT",
         "protect the copy for the holder of this certificate (PEM or DER); may be repeated; CERT=LIST gives "
         "this recipient the rights of LIST instead of --allow's",
         TValueKind::File, "", true},
        {"password", "PW", "the user or owner password of an encrypted IN, whose protection the copy changes"},
        PasswordFile(), PasswordEnv(), KeyOptions()[0], KeyOptions()[1], KeyOptions()[2], KeyOptions()[3],
        KeyOptions()[4],
        {"user-password", "PW", "the password needed to open the copy (default: asked on a terminal)"},
        {"user-password-file", "F", "read it from the first line of F ('-' for standard input)", TValueKind::File},
        PasswordEnv("user-password"),
        {"owner-password", "PW",
         "the password that grants every right (default: asked on a terminal; when it cannot be asked and rights "
         "are withheld, the run stops and asks for one of these options)"},
        {"owner-password-file", "F", "read it from the first line of F", TValueKind::File},
        PasswordEnv("owner-password"),
        {"random-owner-password", "",
         "an owner password no one knows, so no password lifts the restrictions; without it, restricted rights "
         "under an empty owner password are warned about"},
        {"strength", "S",
         "aes-256 (the default, revision 6; also 256 or AES-256), aes-128, or RC4 at 128 or 40 bits (128, 40, "
         "rc4-128, rc4-40; weak: only for readers that know nothing newer); case, '-' and '_' do not matter",
         TValueKind::Word, "aes-256 aes-128 128 40"},
        {"allow", "LIST",
         "the rights granted without the owner password: all (the default), none, or a comma-separated list of "
         "print (full quality), print-low (low quality only), modify (or modify-other), copy, annotate, fill-forms, "
         "accessibility, assemble (pdftk's names Printing, DegradedPrinting, ModifyContents, Assembly, "
         "CopyContents, ScreenReaders, ModifyAnnotations, FillIn and AllFeatures too, in any case); names may be "
         "separated by spaces as well, and --allow may be repeated, each adding its rights; 40-bit RC4 holds four "
         "rights only, and each asked-for right it cannot hold apart is warned about",
         TValueKind::WordList,
         "all none print print-low modify modify-other copy annotate fill-forms accessibility assemble", true},
        {"cleartext-metadata", "",
         "leave the document's XMP metadata stream in clear (/EncryptMetadata false), so that search tools can read "
         "it; AES strengths only"},
        ObjectStreams(), ForceOut(), Quiet(), NoRepair()}},
      {"decrypt",
       "IN OUT",
       "write a decrypted copy of the encrypted IN to OUT",
       {"Writes a decrypted copy of the encrypted IN to OUT, given its user or owner password, or, for a "
        "certificate-protected IN, a recipient's private key (--key); a key that opens none of its envelopes exits "
        "3 and writes nothing.",
        "A signed IN is decrypted with a warning that the copy's signatures will no longer verify: decrypting "
        "changes the bytes they cover."},
       WithKeyOptions({{"password", "PW",
                        "the user or owner password (default: asked on a terminal, twice when the first is wrong; "
                        "else empty)"},
                       PasswordFile(), PasswordEnv(), ObjectStreams(), ForceOut(), Quiet(), NoRepair()},
                      3)},
      {"info",
       "FILE",
       "show the facts of FILE (pages, sizes, encryption, permissions, information)",
       {"Shows the size, the number of pages, the first page's size (its crop box within its media box, with the "
        "paper's name, letter or A0 to A6, as pdfinfo gives them) and rotation, the modification time, the encryption "
        "(method, key length, revision, and the handler's R, V and P), all eight permissions, the PDF version and "
        "the information fields of FILE, in UTF-8: the text fields, the creation and modification dates (as "
        "stored and in ISO 8601) and every other information entry. Of a file encrypted in a way that is not "
        "handled, the pages, their size and the information fields show why they cannot be read (null in JSON), "
        "and the permissions are those of its /P, or unknown without one; the exit status is then 6.",
        "JSON OUTPUT. With --json, info prints one object whose keys are in snake_case and whose \"schema\" is 2. "
        "A fact that is unknown (the file needs a password, or its encryption is not handled) or absent (no such "
        "information entry, no encryption) is null, never an empty string or 0. The keys: file, size (bytes), "
        "pages, page_width and page_height (points, the first page's crop box), page_rotation (degrees), paper "
        "(letter, A0 to A6), modified (the file's time in ISO 8601 with the zone, "
        "2026-12-13T14:26:08+01:00), encrypted, supported (false for an encryption not handled), method (RC4, AES "
        "or no cipher), revision (/R), handler_version (/V), permission_value (/P as a signed number), key_bits, "
        "password_kind (which password the given one is: user, owner or both), needs_password, signatures (the "
        "signature fields that hold a signature; the text shows a Signatures line when there are any), permissions "
        "(print: full, low or none; modify, copy, annotate, fill_forms, accessibility, assemble: true or false; "
        "null when unknown), repaired, warnings, pdf_version, author, title, subject, keywords, creator, producer, "
        "creation_date and mod_date (as stored) with creation_date_iso and mod_date_iso, and other_info (every "
        "other information entry). The names of schema 1 stay for this release only, with the new values: version "
        "(now handler_version), p (now permission_value), password (now password_kind) and permissions' "
        "fill-forms (now fill_forms). Schema 1 gave an empty string or 0 where schema 2 gives null, and modified "
        "as \"2026-12-13 14:26:08\" without a zone.",
        "CERTIFICATES. Of a certificate-protected file, info shows \"certificate (AES 256-bit), N recipients\" "
        "and, given a recipient's private key (--key), which envelope it opened, the page count, the rights "
        "it carries (Changing the protection among them) and the information fields; a key that opens none exits "
        "3. Its JSON adds certificate: recipients, envelopes, matched_envelope (from 0, null without a key), "
        "key_subject and may_change_protection; revision is null, and the information fields are null without a "
        "key. set-info does not change a certificate-protected file's information (exit 6)."},
       WithKeyOptions({{"password", "PW",
                        "the password of an encrypted file (default: asked on a terminal when the file needs one, "
                        "twice when the first is wrong)"},
                       PasswordFile(), PasswordEnv(),
                       {"json", "",
                        "print one JSON object instead of text, of the shape described above (its JSON Schema is "
                        "cli/info.schema.json in the sources)"},
                       Quiet(), NoRepair()},
                      3)},
      {"verify",
       "FILE",
       "tell whether a password is FILE's user or owner password",
       {"Tells whether the password is FILE's user password, owner password, both, or neither. Exit status 0 when "
        "it is accepted, 3 when it is not, 6 when the file is not encrypted or its encryption is not handled. "
        "With --key, tells whether the private key is a recipient's of a certificate-protected FILE (0) or not "
        "(3)."},
       WithKeyOptions({{"password", "PW", "the password to check (default: asked on a terminal, else empty)"},
                       PasswordFile(), PasswordEnv(), Quiet(), NoRepair()},
                      3)},
      {"set-info",
       "FILE",
       "change FILE's information fields",
       {"Changes information fields of FILE, in place unless --output is given; fields not named keep their "
        "values exactly, and at least one must be named. Text is UTF-8; it is stored in PDFDocEncoding when every character has a byte there, "
        "otherwise as UTF-16. The file is replaced only when the new one is complete; it keeps the old one's mode "
        "and owner, and an in-place change holds a lock from reading to replacing, so a second run on the same "
        "file waits for the first. The XMP metadata stream, when the file has one, is not changed. The file keeps "
        "its structure: objects not changed keep their bytes and numbers, object streams and a cross-reference "
        "stream stay so, and earlier revisions are merged, so a replaced or removed value is nowhere in the new "
        "file. An encrypted file keeps its protection; changing it needs its owner password, or its user password "
        "where the file allows changes."},
       {{"title", "T", "the new title"},
        {"author", "A", "the new author"},
        {"subject", "S", "the new subject"},
        {"keywords", "K", "the new keywords"},
        {"creator", "C", "the new creator (the program the document was made with)"},
        {"producer", "P", "the new producer (the program that made the PDF)"},
        {"version", "V", "the PDF version written in the header (1.0 to 1.5)", TValueKind::Word,
         "1.0 1.1 1.2 1.3 1.4 1.5"},
        {"creation-date", "D",
         "the creation date, in ISO 8601 (2024-05-01, 2024-05-01T12:30:00+02:00) or as a PDF date "
         "(D:20240501123000+02'00')"},
        {"mod-date", "D", "the modification date, the same way (without it, the time of the change)"},
        {"set", "KEY=VALUE",
         "any information entry, by key (may be repeated); Trapped=True, False or Unknown is stored as a name",
         TValueKind::Text, "", true},
        {"remove", "KEY", "removes an information entry (may be repeated)", TValueKind::Text, "", true},
        {"output", "OUT", "write the changed document to OUT instead of changing FILE ('-': standard output)",
         TValueKind::Pdf},
        {"force", "", "replace a read-only FILE or OUT; write to a terminal with --output -"},
        {"incremental", "",
         "append the change to FILE as an update, every byte of FILE kept (a signature over them stays valid); "
         "the earlier revision, still in the file, keeps the old values (the default for a signed file)"},
        {"rewrite", "",
         "write the file anew with its structure, leaving the old values nowhere (the default, but for a signed "
         "file, whose signatures it invalidates)"},
        {"password", "PW",
         "the owner password of an encrypted file (or its user password, where the file allows changes)"},
        PasswordFile(),
        PasswordEnv(), Quiet(), NoRepair()}},
      {"batch",
       "JOBS",
       "run many encrypt, decrypt, set-info, info and verify jobs from a JSON Lines file, on every core",
       {"Runs the jobs of JOBS (a file, or '-' for standard input), one JSON object a line: {\"command\": "
        "\"encrypt\", \"input\": \"in.pdf\", \"output\": \"out.pdf\", \"user_password\": \"...\"}, with "
        "command one of encrypt, decrypt, set-info, info and verify, input its file, output the file encrypt and "
        "decrypt write (and set-info's --output; without it set-info changes input in place), and the command's "
        "options under their long names with '_' for '-' (user_password, owner_password, strength, allow, "
        "password, password_file, title, set, remove, no_repair, force, ...). A value is a string (or a number); "
        "a flag is true or false; allow, set and remove may be arrays of strings. Passwords come from the line, a "
        "file or a variable: nobody is asked, and standard input is not read. Blank lines are passed over. Each "
        "job runs through the same code as its own command, so its output is written as every output is (a "
        "temporary file, read back, renamed when whole): a run stopped at any point, by SIGKILL too, leaves only "
        "whole files.",
        "REPORT. One JSON object a line on standard output for each job, in the order of the jobs, written as "
        "soon as it and those before it are known: line (in JOBS), command, input, output (null for none; "
        "input for an in-place set-info), status (done, failed, skipped or malformed), exit_status (the status "
        "the command on its own would exit with; 2 for a malformed line), message (what the command printed, or "
        "its failure), warnings, and for info the facts of info --json as info. A job's failure never stops the "
        "others. A malformed line (not JSON, not an object, an unknown command or key, a value of the wrong "
        "type, a missing file name) is named on standard error and reported without being run. A summary line "
        "goes to standard error at the end.",
        "EXIT STATUS. 0 when every job was done (or skipped), 1 when one failed, 2 when a line is malformed "
        "(the other jobs are still run) or the command line is wrong, 5 when JOBS or REPORT cannot be read."},
       {{"jobs", "N", "run N jobs at a time, 1 to 256 (default: one for each processor this process may use)"},
        {"skip-done", "REPORT",
         "skip each job that REPORT (the standard output of an earlier run) lists as done or skipped, with the "
         "same command, input and output, and whose output still exists; info and verify jobs are always run",
         TValueKind::File},
        {"quiet", "", "show no progress bar (jobs done, rate, time left; there is none when standard error is not "
                      "a terminal); the report and errors are still printed"}}},
      {"is-encrypted",
       "FILE",
       "exit 0 when FILE is encrypted, 7 when it is not",
       {"Exit status 0 when FILE is encrypted, 7 when it is not; 2 is a wrong command line only. (Up to version "
        "2.0, \"not encrypted\" was 2, as in qpdf's is-encrypted check, and could not be told from a usage "
        "error.)"},
       {Quiet(), NoRepair()}},
      {"requires-password",
       "FILE",
       "exit 0 when FILE needs a password to open, 7 when it is not encrypted, 3 when it opens without one",
       {"Exit status 0 when FILE cannot be opened without a password, 7 when it is not encrypted, 3 when it is "
        "encrypted but opens without a password; 2 is a wrong command line only. (Up to version 2.0, \"not "
        "encrypted\" was 2, as in qpdf's requires-password check.)"},
       {Quiet(), NoRepair()}},
  };
}

// ---- plain text (--help)

constexpr size_t kWidth = 96;

// Text filled into lines of at most kWidth columns: the first starts with `first`, the others
// with `indent` spaces.
std::string Fill(const std::string& text, const std::string& first, size_t indent) {
  // Greedy word wrap. Reading with >> splits on any whitespace, so runs of spaces or line breaks
  // inside `text` collapse to single spaces.
  std::string out = first, word;
  // Counting starts after `first`, so a padded term from Rows takes up part of the first line's
  // width.
  size_t column = first.size();
  // While the line holds no word, no break is made and no space is added, so a word wider than
  // kWidth is set alone on its line, unbroken.
  bool lineEmpty = true;
  std::istringstream words(text);
  while (words >> word) {
    // Breaks when a space plus the word would pass kWidth. For example, at column 90 a 6-letter
    // word needs 90 + 1 + 6 = 97 > 96 columns, so it starts a new line at column `indent`.
    if (!lineEmpty && column + 1 + word.size() > kWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineEmpty = false;
  }
  // The result always ends in a newline; for text with no words it is `first` followed by "\n".
  return out + "\n";
}

// Rows of a two-column list ("  --name VALUE    what it does"), the second column lined up.
struct Row {
  // Term is the left column (an option with its value, a command with its arguments, or an exit
  // status); Text is wrapped in the right column.
  std::string Term, Text;
};
// Only terms of at most kMaxTerm characters set the column width, so one long term does not push
// every row's text to the right.
std::string Rows(const std::vector<Row>& rows) {
  constexpr size_t kMaxTerm = 26;
  size_t widest = 0;
  for (const Row& row : rows)
    if (row.Term.size() <= kMaxTerm) widest = std::max(widest, row.Term.size());
  // Two spaces of indent, the widest fitting term, then a two-space gap. With a widest term of 20,
  // text starts at column 24.
  const size_t column = 2 + widest + 2;
  std::string out;
  for (const Row& row : rows) {
    std::string head = "  " + row.Term;
    // A term that leaves less than the two-space gap goes on a line of its own, and its text
    // starts on the next line at the shared column. With column 24, a 26-character term makes head
    // 28, and 28 + 2 > 24.
    if (head.size() + 2 > column) {
      out += head + "\n";
      head.clear();
    }
    // Padding head to the column makes Fill start the first line of text there; Fill's `indent`
    // keeps the following lines there too.
    head.resize(column, ' ');
    out += Fill(row.Text, head, column);
  }
  return out;
}

// Yields "-p, --password PW" for password, and "--no-repair" for an option with no letter and no
// value.
std::string OptionTerm(const OptionDoc& option) {
  const char letter = ShortOf(option.Name);
  return (letter ? std::string("-") + letter + ", " : "") + "--" + option.Name +
         (option.Value.empty() ? "" : " " + option.Value);
}

std::vector<Row> OptionRows(const std::vector<OptionDoc>& options) {
  std::vector<Row> rows;
  for (const OptionDoc& option : options) rows.push_back({OptionTerm(option), option.Text});
  return rows;
}

// ---- man(7) markup

using manpage::Roff;

// Same shape as OptionTerm, with manpage's markup; the short form is given no value, so the value
// shows only after the long form.
std::string RoffOptionTerm(const OptionDoc& option) {
  const char letter = ShortOf(option.Name);
  return (letter ? manpage::OptionTerm(std::string("-") + letter, "") + ", " : "") +
         manpage::OptionTerm("--" + option.Name, option.Value);
}

// Program and command are set in bold and the arguments in italic, with \fR returning to roman
// after each. An empty command gives the bare program name, used for the line of program-level
// options.
std::string RoffSynopsis(const std::string& command, const std::string& arguments) {
  return "\\fB" + Roff(std::string(kProgram) + (command.empty() ? "" : " " + command)) + "\\fR" +
         (arguments.empty() ? "" : " \\fI" + Roff(arguments) + "\\fR") + "\n";
}

// ---- bash completion

// The case arm that completes an option's value; empty for an option that takes none.
std::string CompletionArm(const OptionDoc& option) {
  // Options without a value need no completion arm; the empty string lets callers concatenate arms
  // without checking.
  if (option.Value.empty()) return "";
  std::string action;
  // Text completes nothing and stops; File offers any file and Pdf only PDF files; Word offers the
  // fixed words; WordList hands the words to _parvex_cli_list for comma-separated values.
  switch (option.Kind) {
    case TValueKind::Text: action = "return"; break;
    case TValueKind::File: action = "_filedir; return"; break;
    case TValueKind::Pdf: action = "_filedir pdf; return"; break;
    case TValueKind::Word: action = "COMPREPLY=($(compgen -W \"" + option.Words + "\" -- \"$cur\")); return"; break;
    case TValueKind::WordList: action = "_parvex_cli_list \"" + option.Words + "\"; return"; break;
  }
  const char letter = ShortOf(option.Name);
  // For strength this gives "-s|--strength) COMPREPLY=(...); return ;;", so the value completes
  // after either spelling and the function returns without offering options or files.
  return "        " + (letter ? std::string("-") + letter + "|" : "") + "--" + option.Name + ") " + action + " ;;\n";
}

// Space-separated with no leading or trailing space; for example {json, quiet} gives "--json
// --quiet".
std::string OptionNames(const std::vector<OptionDoc>& options) {
  std::string names;
  for (const OptionDoc& option : options) names += (names.empty() ? "--" : " --") + option.Name;
  return names;
}

}  // namespace

// The function-local static is built once, on the first call, and C++ guarantees that this
// initialisation happens once even when threads race; the returned reference and the pointers
// FindCommandDoc hands out stay valid for the rest of the program.
const std::vector<CommandDoc>& CommandDocs() {
  static const std::vector<CommandDoc> kDocs = MakeCommandDocs();
  return kDocs;
}

// Exact, case-sensitive match on the command name; nullptr for a name that is not a command, which
// callers must check.
const CommandDoc* FindCommandDoc(const std::string& name) {
  for (const CommandDoc& command : CommandDocs())
    if (command.Name == name) return &command;
  return nullptr;
}

// "help" is added as a flag for every command, although no command documents it. A documented
// option goes to Flags when it takes no value and to Valued otherwise; Repeatable and the
// short-letter map come from the same docs, so parsing and help cannot disagree.
OptionSpec OptionSpecOf(const CommandDoc& command) {
  OptionSpec spec;
  spec.Flags.push_back("help");
  for (const OptionDoc& option : command.Options) {
    (option.Value.empty() ? spec.Flags : spec.Valued).push_back(option.Name);
    if (option.Repeatable) spec.Repeatable.push_back(option.Name);
    if (const char letter = ShortOf(option.Name)) spec.Short[letter] = option.Name;
  }
  return spec;
}

// Sections in order: usage, the command rows, the Brief paragraphs, the program options, the exit
// statuses, the examples, and a pointer to per-command help and the manual.
std::string ProgramHelp() {
  std::string out = std::string("usage: ") + kProgram + " COMMAND [options]\n\ncommands:\n";
  std::vector<Row> commands;
  // The left column is the name and its arguments, such as "encrypt IN OUT".
  for (const CommandDoc& command : CommandDocs()) commands.push_back({command.Name + " " + command.Arguments, command.Summary});
  out += Rows(commands);
  for (const Paragraph& paragraph : kAbout)
    if (paragraph.Brief) out += "\n" + Fill(paragraph.Text, "", 0);
  out += "\noptions (instead of a command):\n" +
         Rows(OptionRows(std::vector<OptionDoc>(std::begin(kProgramOptions), std::end(kProgramOptions))));
  std::vector<Row> statuses;
  for (const ExitDoc& status : kExitStatuses) statuses.push_back({status.Status, status.Text});
  out += "\nexit status:\n" + Rows(statuses) + "\nexamples:\n";
  for (const char* example : kExamples) out += std::string("  ") + example + "\n";
  return out + "\nRun '" + kProgram + " COMMAND --help' for the options of a command, 'man " + kProgram +
         "' for the whole manual.\n";
}

// " [options]" is added to the usage line only for a command with documented options, and the
// option rows follow the paragraphs; --help, accepted through OptionSpecOf, is not listed among
// them.
std::string CommandHelp(const CommandDoc& command) {
  std::string out = std::string("usage: ") + kProgram + " " + command.Name + " " + command.Arguments +
                    (command.Options.empty() ? "" : " [options]") + "\n";
  for (const std::string& paragraph : command.Paragraphs) out += "\n" + Fill(paragraph, "", 0);
  if (!command.Options.empty()) out += "\n" + Rows(OptionRows(command.Options));
  return out;
}

std::string ManualPage() {
  std::ostringstream out;
  // The heading carries the program name, kSummary and PARVEX_VERSION, so the manual shows the
  // version it was built with.
  out << manpage::Heading(kProgram, kSummary, PARVEX_VERSION) << ".SH SYNOPSIS\n";
  for (const CommandDoc& command : CommandDocs())
    out << RoffSynopsis(command.Name, command.Arguments + (command.Options.empty() ? "" : " [options]")) << ".br\n";
  // The last synopsis line is the bare program followed by the program-level alternatives.
  out << RoffSynopsis("", "") << "[" << Roff("--help") << " | " << Roff("--version") << " | " << Roff("--generate")
      << " \\fIWHAT\\fR]\n.SH DESCRIPTION\n";
  bool first = true;
  for (const Paragraph& paragraph : kAbout) {
    // The `first` flag puts .PP between paragraphs only, never straight after the section heading.
    out << (first ? "" : ".PP\n") << Roff(paragraph.Text) << "\n";
    first = false;
  }
  out << ".SH COMMANDS\n";
  for (const CommandDoc& command : CommandDocs()) {
    // The subsection title is quoted because it contains spaces and must reach .SS as one
    // argument.
    out << ".SS \"" << Roff(command.Name + " " + command.Arguments) << "\"\n";
    // Each paragraph is followed by .PP, so the .TP option entries start in a new paragraph.
    for (const std::string& paragraph : command.Paragraphs) out << Roff(paragraph) << "\n.PP\n";
    for (const OptionDoc& option : command.Options)
      out << ".TP\n" << RoffOptionTerm(option) << "\n" << Roff(option.Text) << "\n";
  }
  out << ".SH OPTIONS\nInstead of a command:\n";
  for (const OptionDoc& option : kProgramOptions) out << ".TP\n" << RoffOptionTerm(option) << "\n" << Roff(option.Text) << "\n";
  out << ".SH \"EXIT STATUS\"\n";
  for (const ExitDoc& status : kExitStatuses) out << ".TP\n.B " << status.Status << "\n" << Roff(status.Text) << "\n";
  out << ".SH \"ERROR CODES\"\n" << Roff(kErrorCodesIntro) << "\n";
  for (const int32_t code : kErrorCodes)
    out << ".TP\n.B " << code << "\n" << Roff(TNorvex::CodeMessage(code)) << "\n";
  // .nf turns off filling so that each example stays on its own line; .fi turns filling back on.
  out << ".SH EXAMPLES\n.nf\n";
  for (const char* example : kExamples) out << Roff(example) << "\n";
  out << ".fi\n.SH \"SEE ALSO\"\n.BR parvex (1)\n";
  return out.str();
}

// The script completes the first word from the commands and the program options. Later words are
// chosen by ${words[1]}. A valued program option completes only its value. A command first sets
// its option list and may complete an option's value from $prev. A word starting with '-' then
// completes from that list, and any other word completes from PDF file names.
std::string BashCompletion() {
  std::string commands;
  // The trailing space separates the last command from the program options that are appended after
  // it.
  for (const CommandDoc& command : CommandDocs()) commands += command.Name + " ";
  const std::vector<OptionDoc> programOptions(std::begin(kProgramOptions), std::end(kProgramOptions));
  // In _parvex_cli_list, the text up to the last comma is kept as a prefix and only the part after
  // it is completed, with nospace so another comma can follow. For example, cur "print,co" gives
  // prefix "print," and candidates such as "print,copy".
  std::string out =
      "# bash completion for parvex-cli (made by 'parvex-cli --generate bash-completion'): its commands, each\n"
      "# command's options and their values, and PDF file names.\n"
      "_parvex_cli_list() {  # a comma-separated list of the words in $1\n"
      "  local prefix=\"\"\n"
      "  [[ $cur == *,* ]] && prefix=${cur%,*},\n"
      "  COMPREPLY=($(compgen -P \"$prefix\" -W \"$1\" -- \"${cur##*,}\"))\n"
      "  compopt -o nospace\n"
      "}\n"
      "_parvex_cli() {\n"
      "  local cur prev words cword\n"
      "  _init_completion || return\n"
      "  if [[ $cword -eq 1 ]]; then\n"
      "    COMPREPLY=($(compgen -W \"" + commands + OptionNames(programOptions) + "\" -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  local options\n"
      "  case ${words[1]} in\n";
  // Only program options that take a value get an arm. The arm completes that value from $prev and
  // returns, so nothing else is offered after such an option.
  for (const OptionDoc& option : programOptions)
    if (!option.Value.empty())
      out += "    --" + option.Name + ")\n      case $prev in\n" + CompletionArm(option) + "      esac\n      return\n      ;;\n";
  for (const CommandDoc& command : CommandDocs()) {
    // --help comes last in every command's option list; the space before it appears only when the
    // command has other options.
    out += "    " + command.Name + ")\n      options=\"" + OptionNames(command.Options) + (command.Options.empty() ? "" : " ") +
           "--help\"\n";
    std::string arms;
    for (const OptionDoc& option : command.Options) arms += CompletionArm(option);
    // The case on $prev is written only when some option takes a value. A matching arm returns, so
    // the option and file completion after the esac runs only when no value is expected.
    if (!arms.empty()) out += "      case $prev in\n" + arms + "      esac\n";
    out += "      ;;\n";
  }
  // The "*) return" arm makes an unknown first word complete nothing.
  out +=
      "    *) return ;;\n"
      "  esac\n"
      "  if [[ $cur == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "  else\n"
      "    _filedir pdf\n"
      "  fi\n"
      "}\n"
      "complete -F _parvex_cli parvex-cli\n";
  return out;
}

}  // namespace cli
