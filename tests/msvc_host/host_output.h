// Output and checks of the freestanding host: one line per case, the failed
// checks with their line, and the counts at the end.
#pragma once

void Out(const char* text);
void OutInt(long long number);
// The two zero-terminated texts are equal.
bool SameText(const char* left, const char* right);

// Records a failed check of the running case; returns `passed`.
bool Check(bool passed, const char* what, int line);
#define CHECK(condition) Check(static_cast<bool>(condition), #condition, __LINE__)

struct TestCase {
  const char* name;
  void (*run)();
};

// Runs each case between two calls of `clean`; prints
// "msvc_host: N passed, M failed" and returns M.
int RunCases(const TestCase* cases, int count, void (*clean)());
