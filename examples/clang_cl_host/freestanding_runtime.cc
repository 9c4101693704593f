// What a Visual C++ runtime would give host.cc, for a build without one
// (clang-cl, linked with /nodefaultlib). Compiled with /GR- /EHs-c- /GS-,
// the code refers to no run-time type information (type_info's vftable), no
// exception handler (__CxxFrameHandler3) and no stack cookie
// (__security_cookie); what it still needs is here. With the Visual C++
// runtime (cl, or clang-cl on Windows) leave this file out.
#include "win32.h"

int main();

extern "C" {

// The compiler marks every object file that uses floating point with a
// reference to this symbol; the runtime defines it.
int _fltused = 0;

// The entry point (/entry:HostEntry). host.cc has no global objects, so
// there are no constructors to run before main nor destructors after it.
void HostEntry() { ExitProcess(static_cast<unsigned>(main())); }

}  // extern "C"

// The view's deleting destructor refers to operator delete (the sized form
// where the compiler uses sized deallocation). The host never allocates with
// new, so nothing reaches them; a host that does gives new and delete a heap
// (HeapAlloc, HeapFree).
void operator delete(void*) noexcept {}
void operator delete(void*, decltype(sizeof 0)) noexcept {}
