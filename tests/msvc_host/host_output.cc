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

void OutInt(long long number) {
  char digits[24];
  char* end = digits + sizeof(digits) - 1;
  char* at = end;
  *at = '\0';
  unsigned long long magnitude = number < 0 ? 0 - static_cast<unsigned long long>(number)
                                            : static_cast<unsigned long long>(number);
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

int RunCases(const TestCase* cases, int count, void (*clean)()) {
  int passed = 0;
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    Out("[ RUN    ] ");
    Out(cases[i].name);
    Out("\n");
    failedChecks = 0;
    clean();
    cases[i].run();
    clean();
    Out(failedChecks == 0 ? "[     OK ] " : "[ FAILED ] ");
    Out(cases[i].name);
    Out("\n");
    (failedChecks == 0 ? passed : failed) += 1;
  }
  Out("msvc_host: ");
  OutInt(passed);
  Out(" passed, ");
  OutInt(failed);
  Out(" failed\n");
  return failed;
}
