// The panel's terminal, through ncurses. Used only on the UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panel/panel_screen.h"

namespace zorvamx::panel {

// What ReadKey returns after the terminal was resized.
inline constexpr int kKeyResize = 0x7fff0000;

class TerminalUi {
 public:
  // Null, with a reason in `error`, when standard input and output are not
  // a usable terminal.
  static std::unique_ptr<TerminalUi> Open(std::string* error);
  ~TerminalUi();  // gives the terminal back as it was
  TerminalUi(const TerminalUi&) = delete;
  TerminalUi& operator=(const TerminalUi&) = delete;

  int Columns() const;

  // Paints the lines from the top, wrapping long ones at the right edge.
  void Draw(const std::vector<ScreenLine>& lines);

  // The next key (a character, kKeyResize or another curses key code), or -1
  // when none is waiting; never blocks.
  int ReadKey();

 private:
  TerminalUi() = default;
};

}  // namespace zorvamx::panel
