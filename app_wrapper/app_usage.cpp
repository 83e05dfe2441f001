/*
 * Builds the command line's help from one set of tables: the description paragraphs, the options,
 * files and environment items and the exit status feed both Usage(), plain text wrapped to 79
 * columns, and ManPage(), roff with man macros. Parse turns argv into a CommandLine, and Answer
 * prints what its action asks and returns the exit status. Wrap and Items lay out the plain text,
 * while Roff and ManItems escape and mark up the same strings for the page.
 */
#include "app_usage.h"

#include <ctype.h>
#include <stdio.h>

#include <sstream>

#include "HarshbloomVersion.h"
#include "VersionInfo.h"

namespace AppUsage {
namespace {

const char kProgram[] = "harshbloom";
const char kSummary[] = "stereo distortion effect for live audio";
const char kSynopsis[] = "[OPTION]... [FILE]...";

// Each element is one paragraph: Usage wraps each on its own after a blank line, and ManPage
// separates them with .PP.
const char* const kDescription[] = {
    "Harshbloom distorts a stereo signal live: two channels come in from an audio device "
    "(JACK, PulseAudio or ALSA), run through a fixed chain of input stage, dual filter, bit "
    "crusher, rate reducer, gate, curve distortion, dynamic shaper, four-band equaliser, "
    "sub-band processor and output stage, and go out again, while its window shows the "
    "effect's editor. The audio system, the devices and the MIDI ports are chosen in "
    "File > Preferences.",
    "FILEs named are offered to the program as documents to open; it opens none, and says so "
    "on standard error. Program and curve files are loaded and saved from the editor.",
};

// The name is the left column in Usage and the .TP tag line in the manual page; the text is the
// body under or beside it.
struct Item {
  const char* name;
  const char* text;
};

const Item kOptions[] = {
    {"-h, --help", "Print this usage and exit, without starting audio."},
    {"-V, --version",
     "Print the package's version and the effect's own identity, and exit."},
    {"--", "End the options: the arguments after it are FILEs, also those that start with \"-\"."},
};

const Item kFiles[] = {
    {"$XDG_CONFIG_HOME/Harshbloom/settings.ini",
     "The settings: audio system, devices, channels, sizes and rate, the MIDI ports, the "
     "editor's size. Read at start, written when they change. XDG_CONFIG_HOME is ~/.config "
     "when it is not set."},
    {"$XDG_STATE_HOME/Harshbloom/program.state",
     "The program kept from one run to the next: the preset, every value, the curve, the page "
     "and the last files. Read at start, written a few seconds after a change and at Quit when "
     "something changed. XDG_STATE_HOME is ~/.local/state when it is not set."},
    {"PREFIX/share/harshbloom/resources/",
     "The editor's images, found from the program's own folder (resources/ beside it in a "
     "build)."},
    {"*.rn, *.csv, *.wav",
     "Program files, and curve files as CSV or WAV: opened and saved through the editor's "
     "file panels."},
};

const Item kEnvironment[] = {
    {"HB_HEADLESS=1", "Run without showing a window, as without a display."},
    {"HB_OWN_PANELS=1",
     "Use the program's own file panels and message boxes also where zenity is installed."},
    {"XDG_CONFIG_HOME, XDG_STATE_HOME", "Where the settings and the kept program live."},
};

const char kExitStatus[] =
    "0 when the program ends by Quit, its window closed or a signal that ends it, and after "
    "--help or --version; 2 for an option it does not know.";

// Words of `text` in lines of at most `width` characters, each line started
// by `indent` spaces.
std::string Wrap(const std::string& text, size_t indent, size_t width) {
  // Splitting on whitespace collapses any runs of spaces or line breaks in the text, so the
  // tables' strings may be written as one long line.
  std::istringstream words(text);
  std::string word, line, out;
  while (words >> word) {
    // A word goes to a new line only if the current one is not empty, so a word longer than the
    // width still gets a line of its own. Example: with indent 20 and width 79, a line of 50
    // characters takes an 8-character word, since 20+50+1+8 is exactly 79.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
  return out;
}

std::string Items(const char* heading, const Item* items, size_t n) {
  constexpr size_t kWidth = 79, kTextColumn = 20;
  std::string out = std::string(heading) + ":\n";
  for (size_t i = 0; i < n; ++i) {
    const std::string name = std::string("  ") + items[i].name;
    // Every wrapped line starts with 20 spaces, so the text column is fixed whatever the name's
    // length.
    std::string text = Wrap(items[i].text, kTextColumn, kWidth);
    // The name, with at least two spaces after it, must fit before column 20 for it to share the
    // first line. It then replaces that many of the leading spaces. Example: "  -h, --help" is 12
    // characters and 14 ≤ 20, so the text starts on its line. The long $XDG_CONFIG_HOME path fails
    // the test and gets a line of its own above its text.
    if (name.size() + 2 <= kTextColumn)
      out += name + text.substr(name.size());
    else
      out += name + "\n" + text;
  }
  return out;
}

// Text for the manual page's lines: backslashes and minus signs as the
// roff way asks; a hyphen inside a word stays one.
std::string Roff(const std::string& text) {
  std::string out;
  // Example: "--help" becomes "\-\-help", since no letter stands before either minus, while
  // "four-band" keeps its plain hyphen.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      const bool inWord = i > 0 && isalpha(static_cast<unsigned char>(text[i - 1])) &&
                          i + 1 < text.size() && isalpha(static_cast<unsigned char>(text[i + 1]));
      out += inWord ? "-" : "\\-";
    } else {
      out += c;
    }
  }
  // A line that starts with a dot or an apostrophe would be read as a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

void ManItems(std::ostringstream& m, const char* heading, const Item* items, size_t n,
              bool bold) {
  m << ".SH " << heading << "\n";
  for (size_t i = 0; i < n; ++i)
    m << ".TP\n" << (bold ? ".B " : ".I ") << Roff(items[i].name) << "\n"
      << Roff(items[i].text) << "\n";
}

// Takes the array by reference so N is its length at compile time; a pointer would not bind.
template <size_t N>
constexpr size_t Count(const Item (&)[N]) {
  return N;
}

}  // namespace

CommandLine Parse(int argc, const char* const* argv) {
  CommandLine line;
  bool options = true;
  // Starts at 1 to skip the program's own name; a null argument counts as empty and is dropped.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    if (!options || arg.empty() || arg[0] != '-') {
      if (!arg.empty()) line.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
    } else if (arg == "-h" || arg == "--help") {
      // Help and version only replace kRun, so the first of them keeps the action.
      if (line.action == Action::kRun) line.action = Action::kHelp;
    } else if (arg == "-V" || arg == "--version") {
      if (line.action == Action::kRun) line.action = Action::kVersion;
    } else {
      // An unknown option overrides help or version, and the break leaves the rest of argv unread.
      line.action = Action::kRefuse;
      line.error = std::string(kProgram) + ": unknown option '" + arg +
                   "' (a file whose name starts with '-' comes after '--')";
      break;
    }
  }
  // Files are only offered when the program runs, so any other action returns none.
  if (line.action != Action::kRun) line.files.clear();
  return line;
}

std::string Usage() {
  std::string out = std::string("Usage: ") + kProgram + " " + kSynopsis + "\n";
  out += Wrap(std::string("Harshbloom, a ") + kSummary + ".", 0, 79);
  for (const char* paragraph : kDescription) out += "\n" + Wrap(paragraph, 0, 79);
  out += "\n" + Items("Options", kOptions, Count(kOptions));
  out += "\n" + Items("Files", kFiles, Count(kFiles));
  out += "\n" + Items("Environment", kEnvironment, Count(kEnvironment));
  out += "\n" + Wrap(std::string("Exit status: ") + kExitStatus, 0, 79);
  out += "\n" + Wrap("The manual page (man harshbloom) says the same; the user's manual, "
                     "docs/manual.md in the sources, says more.",
                     0, 79);
  return out;
}

std::string VersionText() {
  // HB_PACKAGE_VERSION joins the neighbouring literals at compile time, so it must be a string
  // literal.
  return std::string(kProgram) + " " HB_PACKAGE_VERSION "\n" +
         "The effect's own identity: " + Rawnfield::VersionInfo().getLongText() + "\n";
}

std::string ManPage(const std::string& date) {
  std::ostringstream m;
  m << ".TH HARSHBLOOM 1 \"" << date << "\" \"harshbloom " HB_PACKAGE_VERSION
    << "\" \"User Commands\"\n";
  m << ".SH NAME\n" << kProgram << " \\- " << Roff(kSummary) << "\n";
  m << ".SH SYNOPSIS\n.B " << kProgram << "\n[\\fIOPTION\\fR]... [\\fIFILE\\fR]...\n";
  m << ".SH DESCRIPTION\n";
  // The first paragraph needs no .PP because .SH has already begun one.
  for (size_t i = 0; i < sizeof kDescription / sizeof *kDescription; ++i)
    m << (i ? ".PP\n" : "") << Roff(kDescription[i]) << "\n";
  ManItems(m, "OPTIONS", kOptions, Count(kOptions), true);
  ManItems(m, "FILES", kFiles, Count(kFiles), false);
  ManItems(m, "ENVIRONMENT", kEnvironment, Count(kEnvironment), true);
  m << ".SH \"EXIT STATUS\"\n" << Roff(kExitStatus) << "\n";
  m << ".SH \"SEE ALSO\"\n.BR jackd (1)\n";
  return m.str();
}

int Answer(const CommandLine& line, FILE* out, FILE* err) {
  switch (line.action) {
    case Action::kHelp:
      fputs(Usage().c_str(), out);
      // The flush is checked so that a write failure still in the buffer, such as a closed
      // standard output, turns the exit status to 1.
      return fflush(out) == 0 && !ferror(out) ? 0 : 1;
    case Action::kVersion:
      fputs(VersionText().c_str(), out);
      return fflush(out) == 0 && !ferror(out) ? 0 : 1;
    case Action::kRefuse:
      // A refusal exits 2 whether or not writing to err succeeds.
      fprintf(err, "%s\n\n%s", line.error.c_str(), Usage().c_str());
      return 2;
    case Action::kRun:
      break;
  }
  // Reached only for kRun: -1 tells main() to start the program rather than exit.
  return -1;
}

}  // namespace AppUsage
