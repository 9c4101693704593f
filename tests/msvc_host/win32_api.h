// The few Win32 declarations the freestanding host uses, with the types of
// the Microsoft x64 ABI (long is 32 bits). Bound by kernel32.def and
// advapi32.def.
#pragma once

using size_t = decltype(sizeof 0);
using DWORD = unsigned long;
using LONG = long;
using BOOL = int;
using HANDLE = void*;
using HKEY = struct HKEY__*;

// One pointer wide, as Windows defines it. All zero is the unlocked state, so a zeroed global is
// ready without an initializer having run.
struct SRWLOCK {
  void* state;
};
struct CONDITION_VARIABLE {
  void* state;
};

// C linkage keeps the names undecorated, so they match the entries of the .def files.
#define WINAPI_IMPORT extern "C" __declspec(dllimport)

WINAPI_IMPORT HANDLE GetProcessHeap();
WINAPI_IMPORT void* HeapAlloc(HANDLE heap, DWORD flags, size_t bytes);
WINAPI_IMPORT BOOL HeapFree(HANDLE heap, DWORD flags, void* memory);
WINAPI_IMPORT __declspec(noreturn) void ExitProcess(unsigned exitCode);
WINAPI_IMPORT HANDLE GetStdHandle(DWORD which);
WINAPI_IMPORT BOOL WriteFile(HANDLE file, const void* data, DWORD bytes, DWORD* written,
                             void* overlapped);
WINAPI_IMPORT DWORD GetCurrentThreadId();
WINAPI_IMPORT unsigned long long GetTickCount64();
WINAPI_IMPORT void AcquireSRWLockExclusive(SRWLOCK* lock);
WINAPI_IMPORT void ReleaseSRWLockExclusive(SRWLOCK* lock);
// Releases the lock while asleep and holds it again on return, also after a timeout, which returns
// zero. Wakeups can be spurious, so callers recheck their condition in a loop.
WINAPI_IMPORT BOOL SleepConditionVariableSRW(CONDITION_VARIABLE* condition, SRWLOCK* lock,
                                             DWORD milliseconds, DWORD flags);
WINAPI_IMPORT void WakeAllConditionVariable(CONDITION_VARIABLE* condition);

// The registry calls return the error code itself, so zero means success, the reverse of the BOOL
// functions above.
WINAPI_IMPORT LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD reserved, wchar_t* type,
                                   DWORD options, DWORD access, void* security, HKEY* result,
                                   DWORD* disposition);
WINAPI_IMPORT LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD options, DWORD access,
                                 HKEY* result);
WINAPI_IMPORT LONG RegSetValueExW(HKEY key, const wchar_t* name, DWORD reserved, DWORD type,
                                  const void* data, DWORD bytes);
// `bytes` carries the buffer's size in and the data's size out, so it must be set again before
// each call.
WINAPI_IMPORT LONG RegGetValueW(HKEY key, const wchar_t* subKey, const wchar_t* name, DWORD flags,
                                DWORD* type, void* data, DWORD* bytes);
WINAPI_IMPORT LONG RegDeleteTreeW(HKEY key, const wchar_t* subKey);
WINAPI_IMPORT LONG RegCloseKey(HKEY key);

// HKEY_LOCAL_MACHINE; a function, since nothing here runs dynamic initializers.
inline HKEY LocalMachine() { return reinterpret_cast<HKEY>(static_cast<long long>(-0x7ffffffe)); }
// The cast wraps modulo 2^32: -11 becomes 0xfffffff5.
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD INFINITE_WAIT = 0xffffffff;
constexpr DWORD KEY_READ = 0x20019;
// Shares only 0x20000 with KEY_READ; a handle for both needs KEY_READ | KEY_WRITE, 0x2001f.
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD RRF_RT_REG_DWORD = 0x18;
constexpr LONG ERROR_SUCCESS = 0;
