// Writes the tests of the DLL make below HKEY_LOCAL_MACHINE, through the
// registry API alone.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

// Creates the key when it is missing; fails the test on error.
inline void WriteDword(const std::wstring& path, const wchar_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  LONG result =
      RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
  ASSERT_EQ(result, ERROR_SUCCESS);
}
