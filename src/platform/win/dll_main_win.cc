// The DLL's entry point. A host may load and unload the DLL any number of
// times (a plug-in host, a control-panel applet), so what the statically
// linked C++ runtime allocates for the module goes with it: the runtime's
// emergency pool for exceptions (about 70 KB of the process's C heap, taken
// at load) is given back at unload. The code above this seam keeps off the
// runtime's per-thread machinery (std::condition_variable, guarded local
// statics, thread_local), whose thread-local slot nothing frees; see
// platform/condition.h.
#include <windows.h>

namespace __gnu_cxx {
// libstdc++'s own release of its emergency pool (what it gives tools such as
// Valgrind at exit). After it the module throws no more; none of its code
// runs once it is unloaded.
void __freeres() noexcept;
}  // namespace __gnu_cxx

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // `reserved` is null for FreeLibrary; at process exit the memory goes
  // anyway, and other threads may still be inside the module.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) __gnu_cxx::__freeres();
  return TRUE;
}
