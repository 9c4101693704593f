// query /f: whether a name or a value's data matches the search pattern.
#pragma once

#include <string>

#include "registry/reg_command_line.h"

namespace zorvamx::tools {

// A '*' in the pattern matches any run of characters, as in reg; without
// /e the pattern may match any part of the text. Case is folded as the
// registry folds names unless /c.
class Matcher {
 public:
  explicit Matcher(const RegSearch& search);

  bool operator()(const std::wstring& text) const;

  const RegSearch& search() const { return search_; }

 private:
  const RegSearch& search_;
  std::u16string pattern_;  // folded unless case-sensitive; '*' around it without /e
};

}  // namespace zorvamx::tools
