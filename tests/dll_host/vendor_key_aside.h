// The cases clear the vendor key below HKEY_LOCAL_MACHINE. An installed
// enhancement's settings there are kept aside for the run and put back after
// it (or by the next run, should this one die first; the scratch registries
// of the other tests use the same place).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

class VendorKeyAside : public ::testing::Environment {
 public:
  void SetUp() override {
    PutBack();
    if (Exists(kVendorKey) && !CopyTree(kVendorKey, kSavedVendorKey)) {
      std::fprintf(stderr, "cannot keep HKLM\\%ls aside: not running\n", kVendorKey);
      std::abort();
    }
  }
  void TearDown() override { PutBack(); }

 private:
  static constexpr wchar_t kVendorKey[] = L"SOFTWARE\\Halvorn";
  static constexpr wchar_t kSavedVendorKey[] = L"SOFTWARE\\ZorvamxTest-SavedVendorKey";

  static bool Exists(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  static bool CopyTree(const wchar_t* from, const wchar_t* to) {
    HKEY source = nullptr, target = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, from, 0, KEY_READ, &source) != ERROR_SUCCESS)
      return false;
    LONG result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, to, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &target, nullptr);
    if (result == ERROR_SUCCESS) {
      result = RegCopyTreeW(source, nullptr, target);
      RegCloseKey(target);
    }
    RegCloseKey(source);
    return result == ERROR_SUCCESS;
  }
  static void PutBack() {
    if (!Exists(kSavedVendorKey)) return;
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVendorKey);
    if (!CopyTree(kSavedVendorKey, kVendorKey)) {
      std::fprintf(stderr, "cannot put HKLM\\%ls back from HKLM\\%ls\n", kVendorKey,
                   kSavedVendorKey);
      std::abort();
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSavedVendorKey);
  }
};
