/*
 * Writes the host's text to standard output and keeps the score of its cases. Check adds to a
 * counter shared by the whole file; Begin resets it and End reads it to count the case as passed
 * or failed, so cases must run one after another.
 */
#include "host_output.h"

#include "win32_api.h"

namespace {
int failedChecks = 0;  // of the running case
}

void Out(const char* text) {
  DWORD length = 0;
  while (text[length] != '\0') ++length;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, nullptr);
}

// Fills the buffer backwards from its terminator, lowest digit first: -42 stores 2, 4, then the
// sign.
void OutInt(long long number) {
  char digits[24];
  char* end = digits + sizeof(digits) - 1;
  char* at = end;
  *at = '\0';
  // Negating as unsigned keeps the lowest long long, whose positive counterpart does not fit the
  // type, from overflowing.
  unsigned long long magnitude = number < 0 ? 0 - static_cast<unsigned long long>(number)
                                            : static_cast<unsigned long long>(number);
  // The body runs once even for zero, which prints "0".
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) *--at = '-';
  Out(at);
}

bool SameText(const char* left, const char* right) {
  while (*left != '\0' && *left == *right) ++left, ++right;
  return *left == *right;
}

bool Check(bool passed, const char* what, int line) {
  if (!passed) {
    ++failedChecks;
    Out("    msvc_host_test.cc:");
    OutInt(line);
    Out(": failed: ");
    Out(what);
    Out("\n");
  }
  return passed;
}

void CaseRunner::Run(const char* name, void (*run)()) {
  Begin(name);
  run();
  End(name);
}

void CaseRunner::Run(const char* name, void (*run)(int), int argument) {
  Begin(name);
  run(argument);
  End(name);
}

void CaseRunner::Begin(const char* name) {
  Out("[ RUN    ] ");
  Out(name);
  Out("\n");
  failedChecks = 0;
  clean_();
}

void CaseRunner::End(const char* name) {
  clean_();
  Out(failedChecks == 0 ? "[     OK ] " : "[ FAILED ] ");
  Out(name);
  Out("\n");
  (failedChecks == 0 ? passed_ : failed_) += 1;
}

int CaseRunner::Report() {
  Out("msvc_host: ");
  OutInt(passed_);
  Out(" passed, ");
  OutInt(failed_);
  Out(" failed\n");
  return failed_;
}
