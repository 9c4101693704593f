// The panel's terminal, through the wide-character curses. Used only on the
// UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panel/panel_screen.h"

namespace zorvamx::panel {

// What ReadKey returns after the terminal was resized.
inline constexpr int kKeyResize = 0x7fff0000;

// Narrower than this, the panel says the window is too small.
inline constexpr int kMinColumns = 40;

class TerminalUi {
 public:
  // Null, with a reason in `error`, when standard input and output are not
  // a terminal that text can be placed on.
  static std::unique_ptr<TerminalUi> Open(std::string* error);
  ~TerminalUi();  // gives the terminal back as it was
  TerminalUi(const TerminalUi&) = delete;
  TerminalUi& operator=(const TerminalUi&) = delete;

  int Columns() const;

  // Paints the lines from the top, cut at the right edge; when the window
  // is narrower than kMinColumns or lower than the essential lines, says
  // "window too small" instead, and when only the rest does not fit, says
  // that there is more below.
  void Draw(const PanelLayout& layout);

  // The next key (a character, kKeyResize or another curses key code), or -1
  // when none is waiting; never blocks.
  int ReadKey();

 private:
  TerminalUi() = default;
};

}  // namespace zorvamx::panel
