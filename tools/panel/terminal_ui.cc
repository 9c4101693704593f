#include "panel/terminal_ui.h"

#include <curses.h>
#include <unistd.h>

#include <clocale>

namespace zorvamx::panel {

namespace {

enum ColorPair : short { kPairGood = 1, kPairWarning, kPairCommand };

attr_t Attributes(Style style) {
  bool color = has_colors();
  switch (style) {
    case Style::kPlain: return A_NORMAL;
    case Style::kTitle: return A_BOLD | A_REVERSE;
    case Style::kDim: return A_NORMAL;
    case Style::kKey: return A_BOLD;
    case Style::kOn: return A_BOLD | (color ? COLOR_PAIR(kPairGood) : 0);
    case Style::kOff: return A_BOLD;
    case Style::kGreyed: return A_DIM;
    case Style::kGood: return color ? COLOR_PAIR(kPairGood) : A_BOLD;
    case Style::kWarning: return A_BOLD | (color ? COLOR_PAIR(kPairWarning) : 0);
    case Style::kCommand: return color ? COLOR_PAIR(kPairCommand) : A_NORMAL;
  }
  return A_NORMAL;
}

}  // namespace

std::unique_ptr<TerminalUi> TerminalUi::Open(std::string* error) {
  std::setlocale(LC_ALL, "");
  // Without a terminal on both sides there is nobody to type or to see, and
  // input at end of file would keep the wait loop spinning.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error = "zorvamx-panel needs a terminal for its input and output "
             "(--setup and --commands work without one)";
    return nullptr;
  }
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    *error = "zorvamx-panel needs a terminal (is TERM set?)";
    return nullptr;
  }
  raw();  // Ctrl-C arrives as a key, so the panel can quit cleanly
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  curs_set(0);
  if (has_colors()) {
    start_color();
    use_default_colors();
    init_pair(kPairGood, COLOR_GREEN, -1);
    init_pair(kPairWarning, COLOR_YELLOW, -1);
    init_pair(kPairCommand, COLOR_CYAN, -1);
  }
  return std::unique_ptr<TerminalUi>(new TerminalUi());
}

TerminalUi::~TerminalUi() { endwin(); }

void TerminalUi::Draw(const std::vector<ScreenLine>& lines) {
  erase();
  int rows = getmaxy(stdscr);
  int columns = getmaxx(stdscr);
  int row = 0;
  for (const ScreenLine& line : lines) {
    if (row >= rows) break;
    bool title = !line.empty() && line.front().style == Style::kTitle;
    int column = 0;
    for (const Segment& segment : line) {
      attrset(Attributes(segment.style));
      for (char c : segment.text) {
        if (column >= columns) {
          if (++row >= rows) break;
          column = 0;
        }
        mvaddch(row, column++, static_cast<unsigned char>(c));
      }
    }
    if (title) mvchgat(row, column, -1, Attributes(Style::kTitle), 0, nullptr);  // full-width bar
    attrset(A_NORMAL);
    ++row;
  }
  refresh();
}

int TerminalUi::Columns() const { return getmaxx(stdscr); }

int TerminalUi::ReadKey() {
  int key = getch();
  if (key == KEY_RESIZE) return kKeyResize;
  return key == ERR ? -1 : key;
}

}  // namespace zorvamx::panel
