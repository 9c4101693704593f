// What a Visual C++ runtime would give the host, reduced to what it uses:
// the entry point, the heap behind new and delete, the handlers the
// compiler refers to, and the symbols it expects for floating point and
// run-time type information. No dynamic initializers run: the host has no
// global objects that need them.
#include "type_info.h"
#include "win32_api.h"

int RunHostTests();  // msvc_host_test.cc: the number of failed cases

extern "C" {

// The compiler marks every object file that uses floating point with this.
int _fltused = 0x9875;

// The host's type descriptors begin with type_info's table, which only
// deleting a type_info would read: nothing here does.
extern const void* const type_info_vftable[1] __asm__("??_7type_info@@6B@");
const void* const type_info_vftable[1] = {nullptr};

__declspec(noreturn) void Fatal(const char* what) {
  DWORD written = 0;
  DWORD length = 0;
  while (what[length] != '\0') ++length;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), what, length, &written, nullptr);
  ExitProcess(3);
}

int _purecall() { Fatal("FATAL: pure virtual function called\n"); }

// Frames with destructors name this handler; nothing here throws, so an
// exception reaching it is passed on (ExceptionContinueSearch).
int __CxxFrameHandler3(void*, void*, void*, void*) { return 1; }
void __std_terminate() { Fatal("FATAL: terminate called\n"); }

void* memset(void* target, int byte, size_t count) {
  volatile unsigned char* bytes = static_cast<unsigned char*>(target);
  while (count--) *bytes++ = static_cast<unsigned char>(byte);
  return target;
}

void* memcpy(void* target, const void* source, size_t count) {
  volatile unsigned char* to = static_cast<unsigned char*>(target);
  const unsigned char* from = static_cast<const unsigned char*>(source);
  while (count--) *to++ = *from++;
  return target;
}

void HostEntry() { ExitProcess(RunHostTests() == 0 ? 0 : 1); }

}  // extern "C"

TypeInfoNames typeInfoNames = {};

void* operator new(size_t bytes) {
  void* memory = HeapAlloc(GetProcessHeap(), 0, bytes != 0 ? bytes : 1);
  if (memory == nullptr) Fatal("FATAL: out of memory\n");
  return memory;
}
void operator delete(void* memory) noexcept {
  if (memory != nullptr) HeapFree(GetProcessHeap(), 0, memory);
}
void operator delete(void* memory, size_t) noexcept { operator delete(memory); }
