#include "panel/terminal_ui.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <unistd.h>
#include <wchar.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/text_encoding.h"

namespace zorvamx::panel {

namespace {

enum ColorPair : short { kPairGood = 1, kPairWarning };

bool colorShown = false;

// Colours only as a background with black text, which reads the same on a
// light and on a dark terminal; everything else in the terminal's own
// colours, with bold, dim and reverse for emphasis.
attr_t Attributes(Style style) {
  switch (style) {
    case Style::kPlain:
      return A_NORMAL;
    case Style::kTitle:
      return A_BOLD | A_REVERSE;
    case Style::kDim:
      return A_NORMAL;
    case Style::kKey:
      return A_BOLD;
    case Style::kOn:
      return A_BOLD | (colorShown ? COLOR_PAIR(kPairGood) : A_REVERSE);
    case Style::kOff:
      return A_BOLD;
    case Style::kGreyed:
      return A_DIM;
    case Style::kGood:
      return A_BOLD;
    case Style::kWarning:
      return A_BOLD | (colorShown ? COLOR_PAIR(kPairWarning) : A_REVERSE);
    case Style::kCommand:
      return A_NORMAL;
  }
  return A_NORMAL;
}

bool HasCapability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

// Draws `text` from `column` on, stopping at `columns`; returns the column
// after it.
int PutText(int row, int column, int columns, const std::string& text) {
  for (wchar_t c : platform::WideFromUtf8(text)) {
    int width = wcwidth(c);
    if (width < 0) {
      c = L'?';  // nothing the terminal could show
      width = 1;
    }
    if (column + width > columns) break;
    mvaddnwstr(row, column, &c, 1);
    column += width;
  }
  return column;
}

void DrawLine(int row, int columns, const ScreenLine& line) {
  int column = 0;
  for (const Segment& segment : line) {
    attrset(Attributes(segment.style));
    column = PutText(row, column, columns, segment.text);
  }
  if (!line.empty() && line.front().style == Style::kTitle && column < columns) {
    mvchgat(row, column, -1, Attributes(Style::kTitle), 0, nullptr);  // full-width bar
  }
  attrset(A_NORMAL);
}

}  // namespace

std::unique_ptr<TerminalUi> TerminalUi::Open(std::string* error) {
  std::setlocale(LC_ALL, "");
  // The C locale knows no character outside ASCII, and curses would draw a
  // registry root such as /tmp/r\xc3\xa9g as "r?g" in the lines meant for
  // copying. The panel's text is UTF-8, so in that locale its bytes are
  // written as they are.
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  if (ctype != nullptr && (std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0)) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  // Without a terminal on both sides there is nobody to type or to see, and
  // input at end of file would keep the wait loop spinning.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error =
        "zorvamx-panel needs a terminal for its input and output "
        "(--setup and --commands work without one)";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  std::string termName = term != nullptr ? term : "";
  if (termName.empty()) {
    *error =
        "TERM is not set, so the panel cannot draw; set it to your terminal's type "
        "(e.g. TERM=xterm-256color), or use --commands";
    return nullptr;
  }
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    *error = "the terminal type '" + termName +
             "' is unknown here; set TERM to your terminal's "
             "type (e.g. TERM=xterm-256color), or use --commands";
    return nullptr;
  }
  if (!HasCapability("cup") || !HasCapability("clear")) {
    endwin();
    delscreen(screen);
    *error = "the terminal type '" + termName +
             "' cannot place text on the screen; run the "
             "panel in a terminal such as xterm (TERM=xterm-256color), or use --commands";
    return nullptr;
  }
  raw();  // Ctrl-C arrives as a key, so the panel can quit cleanly
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  curs_set(0);
  // https://no-color.org: any non-empty NO_COLOR means no colour.
  const char* noColor = std::getenv("NO_COLOR");
  colorShown = has_colors() && (noColor == nullptr || *noColor == '\0');
  if (colorShown) {
    start_color();
    use_default_colors();
    init_pair(kPairGood, COLOR_BLACK, COLOR_GREEN);
    init_pair(kPairWarning, COLOR_BLACK, COLOR_YELLOW);
  }
  return std::unique_ptr<TerminalUi>(new TerminalUi());
}

TerminalUi::~TerminalUi() { endwin(); }

void TerminalUi::DrawTooSmall(WindowSize needed) {
  erase();
  int rows = getmaxy(stdscr);
  int columns = getmaxx(stdscr);
  std::string size = std::to_string(columns) + "x" + std::to_string(rows);
  std::string wanted = std::to_string(needed.columns) + "x" + std::to_string(needed.rows);
  std::vector<ScreenLine> message = WrapLine(
      {{"window too small (" + size + "): make it at least " + wanted + ", or press q to quit",
        Style::kWarning}},
      static_cast<size_t>(columns), 0);
  for (int row = 0; row < rows && row < static_cast<int>(message.size()); ++row) {
    DrawLine(row, columns, message[static_cast<size_t>(row)]);
  }
  refresh();
}

void TerminalUi::Draw(const PanelLayout& layout) {
  erase();
  int rows = getmaxy(stdscr);
  int columns = getmaxx(stdscr);
  int shown = static_cast<int>(layout.lines.size());
  if (shown > rows) shown = rows - 1;  // the last row says there is more
  for (int row = 0; row < shown; ++row)
    DrawLine(row, columns, layout.lines[static_cast<size_t>(row)]);
  if (shown < static_cast<int>(layout.lines.size())) {
    DrawLine(rows - 1, columns,
             {{"  ... more below: make the window taller to see it", Style::kDim}});
  }
  refresh();
}

WindowSize TerminalUi::Size() const { return {getmaxx(stdscr), getmaxy(stdscr)}; }

int TerminalUi::ReadKey() {
  int key = getch();
  if (key == KEY_RESIZE) return kKeyResize;
  return key == ERR ? -1 : key;
}

}  // namespace zorvamx::panel
