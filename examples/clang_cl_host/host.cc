// A console host of ZORVAMXAPOGUILibrary.dll: a view that prints what the
// library tells it, and one controller that is initialized, flips the main
// switch, waits until the view shows the new state and is deleted. Exit code
// 0 when the view followed within 10 s, 1 otherwise.
//
// It needs the settings key (the installer makes it) and uses nothing but the
// public header and a few Win32 calls (win32.h), so it builds as a Visual
// C++-ABI host with clang-cl and no C++ runtime (freestanding_runtime.cc), as
// well as with MinGW-w64 g++.
#include <ZORVAMXAPOGUILibrary.h>

#include "win32.h"

namespace {

constexpr DWORD kPatienceMs = 10000;

void Print(const char* text) {
  DWORD length = 0;
  while (text[length] != '\0') ++length;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, nullptr);
}

// Appends `text` to the line at `end`, keeping the line's last byte free.
char* Append(char* end, char* limit, const char* text) {
  while (*text != '\0' && end < limit) *end++ = *text++;
  return end;
}

// "view: NAME(CONTROL, ARGUMENT)", written at once so that lines from the
// library's threads and the host's do not mix.
void PrintCall(const char* name, int control, const char* argument) {
  char line[80];
  char* const limit = line + sizeof line - 1;
  const bool known = control >= 0 && control <= 9;
  const char digit[2] = {known ? static_cast<char>('0' + control) : '?', '\0'};
  char* end = Append(line, limit, "view: ");
  end = Append(end, limit, name);
  end = Append(end, limit, "(");
  end = Append(end, limit, digit);
  end = Append(end, limit, ", ");
  end = Append(end, limit, argument);
  end = Append(end, limit, ")\n");
  *end = '\0';
  Print(line);
}

const char* SwitchText(double value) {
  return value == 1.0 ? "1.0" : value == 0.0 ? "0.0" : "neither 1.0 nor 0.0";
}

// Calls come from the host's thread inside Initialize and from the library's
// worker threads, so what the host reads back is kept under a lock.
class PrintingView : public ZORVAMXViewBase {
 public:
  void SetControlEnabled(int control, bool enabled) override {
    PrintCall("SetControlEnabled", control, enabled ? "true" : "false");
  }

  void SetControlValue(int control, double value) override {
    PrintCall("SetControlValue", control, SwitchText(value));
    if (control != 0) return;
    AcquireSRWLockExclusive(&lock_);
    mainSwitch_ = value;
    ReleaseSRWLockExclusive(&lock_);
    WakeAllConditionVariable(&changed_);
  }

  void OnSpeakerModeSupported() override { Print("view: OnSpeakerModeSupported()\n"); }
  void OnSpeakerModeNotSupported() override { Print("view: OnSpeakerModeNotSupported()\n"); }

  // What the main switch shows: 1.0 on, 0.0 off, -1.0 before the first call.
  double MainSwitch() {
    AcquireSRWLockExclusive(&lock_);
    double shown = mainSwitch_;
    ReleaseSRWLockExclusive(&lock_);
    return shown;
  }

  // Waits until the main switch shows `value`, for `milliseconds` at most.
  bool WaitForMainSwitch(double value, DWORD milliseconds) {
    const unsigned long long deadline = GetTickCount64() + milliseconds;
    AcquireSRWLockExclusive(&lock_);
    for (unsigned long long now = GetTickCount64(); mainSwitch_ != value && now < deadline;
         now = GetTickCount64()) {
      SleepConditionVariableSRW(&changed_, &lock_, static_cast<DWORD>(deadline - now), 0);
    }
    bool shown = mainSwitch_ == value;
    ReleaseSRWLockExclusive(&lock_);
    return shown;
  }

 private:
  SRWLOCK lock_{};
  CONDITION_VARIABLE changed_{};
  double mainSwitch_ = -1.0;
};

}  // namespace

int main() {
  PrintingView view;  // outlives the controller
  ZORVAMXGUIControllerInterface* controller = CreateZORVAMXGUIController(&view, nullptr);
  if (controller == nullptr) {
    Print("host: out of memory\n");
    return 1;
  }
  Print("host: Initialize\n");
  controller->Initialize();
  const double before = view.MainSwitch();  // Initialize has drawn the view
  Print("host: ToggleEnabled\n");
  controller->ToggleEnabled();
  const bool followed = view.WaitForMainSwitch(before == 1.0 ? 0.0 : 1.0, kPatienceMs);
  // Without the settings key the write goes nowhere (the library never makes
  // the key), and the view keeps what it shows.
  Print(followed ? "host: the view follows\n"
                 : "host: the view did not follow within 10 s (is the settings key there?)\n");
  delete controller;  // no view call after this returns
  Print("host: deleted\n");
  return followed ? 0 : 1;
}
