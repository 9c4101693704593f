// The few Win32 declarations the console host uses, for a build without the
// Windows SDK's headers. The types are those of 64-bit Windows (long is 32
// bits there). kernel32.def names the same functions for the import library.
#pragma once

using DWORD = unsigned long;
using BOOL = int;
using HANDLE = void*;

struct SRWLOCK {
  void* state;
};
struct CONDITION_VARIABLE {
  void* state;
};

#define HOST_WIN32_IMPORT extern "C" __declspec(dllimport)

HOST_WIN32_IMPORT HANDLE GetStdHandle(DWORD which);
HOST_WIN32_IMPORT BOOL WriteFile(HANDLE file, const void* data, DWORD bytes, DWORD* written,
                                 void* overlapped);
HOST_WIN32_IMPORT __declspec(noreturn) void ExitProcess(unsigned exitCode);
HOST_WIN32_IMPORT unsigned long long GetTickCount64();
HOST_WIN32_IMPORT void AcquireSRWLockExclusive(SRWLOCK* lock);
HOST_WIN32_IMPORT void ReleaseSRWLockExclusive(SRWLOCK* lock);
HOST_WIN32_IMPORT BOOL SleepConditionVariableSRW(CONDITION_VARIABLE* condition, SRWLOCK* lock,
                                                 DWORD milliseconds, unsigned long flags);
HOST_WIN32_IMPORT void WakeAllConditionVariable(CONDITION_VARIABLE* condition);

constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
