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

class TerminalUi {
 public:
  // Null, with a reason in `error`, when standard input and output are not
  // a terminal that text can be placed on.
  static std::unique_ptr<TerminalUi> Open(std::string* error);
  ~TerminalUi();  // gives the terminal back as it was
  TerminalUi(const TerminalUi&) = delete;
  TerminalUi& operator=(const TerminalUi&) = delete;

  WindowSize Size() const;

  // Paints the lines from the top, cut at the right edge; when not all of
  // them fit, says that there is more below.
  void Draw(const PanelLayout& layout);

  // Says "window too small" and the size that the panel needs instead.
  void DrawTooSmall(WindowSize needed);

  // The next key (a character, kKeyResize or another curses key code), or -1
  // when none is waiting; never blocks.
  int ReadKey();

 private:
  TerminalUi() = default;
};

}  // namespace zorvamx::panel
