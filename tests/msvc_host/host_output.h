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

// Runs cases, each between two calls of `clean`, and counts them.
class CaseRunner {
 public:
  explicit CaseRunner(void (*clean)()) : clean_(clean) {}
  void Run(const char* name, void (*run)());
  void Run(const char* name, void (*run)(int), int argument);
  // Prints "msvc_host: N passed, M failed" and returns M.
  int Report();

 private:
  void Begin(const char* name);
  void End(const char* name);

  void (*clean_)();
  int passed_ = 0;
  int failed_ = 0;
};
