// A host that loads ZORVAMXAPOGUILibrary.dll at run time and unloads it the
// moment `delete controller` has returned. Here the delete comes from a
// worker's view call, so it waits for no thread; the worker is kept in the
// view until the host has unloaded the DLL, and then returns into the
// library's code. It must find that code still there: the worker threads
// keep the DLL loaded until they have left it, and the last one unloads it.
#include <windows.h>

#include <gtest/gtest.h>

#include "ZORVAMXAPOGUILibrary.h"
#include "registry_writes.h"
#include "support/host_registry_names.h"
#include "vendor_key_aside.h"

namespace {

const wchar_t kDllName[] = L"ZORVAMXAPOGUILibrary.dll";
const char kFactory[] = "_Z26CreateZORVAMXGUIControllerP15ZORVAMXViewBasePKw";
using zorvamx::testing::k3dEnabledValue;
using zorvamx::testing::kEnabledValue;
using zorvamx::testing::kSettingsKey;
using zorvamx::testing::kVendorKey;

const auto* const kVendorKeyAside = ::testing::AddGlobalTestEnvironment(new VendorKeyAside);

void WriteSetting(const wchar_t* name, DWORD value) { WriteDword(kSettingsKey, name, value); }

// Laid out as a ZORVAMXViewBase (no data, the same virtual slots), so that
// this host binds to nothing of the DLL at load time. The first call on a
// worker thread deletes the controller and waits until the host has
// unloaded the DLL.
class UnloadingView {
 public:
  UnloadingView()
      : host_(GetCurrentThreadId()),
        deleted_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        unloaded_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  virtual ~UnloadingView() {
    CloseHandle(deleted_);
    CloseHandle(unloaded_);
  }
  virtual void SetControlEnabled(int, bool) { Called(); }
  virtual void SetControlValue(int, double) { Called(); }
  virtual void OnSpeakerModeSupported() { Called(); }
  virtual void OnSpeakerModeNotSupported() { Called(); }

  ZORVAMXViewBase* AsView() { return reinterpret_cast<ZORVAMXViewBase*>(this); }
  void Arm(ZORVAMXGUIControllerInterface* controller) {
    InterlockedExchangePointer(reinterpret_cast<void**>(&controller_), controller);
  }
  bool WaitUntilDeleted() { return WaitForSingleObject(deleted_, 20000) == WAIT_OBJECT_0; }
  void Unloaded() { SetEvent(unloaded_); }

 private:
  void Called() {
    if (GetCurrentThreadId() == host_) return;
    auto* controller = static_cast<ZORVAMXGUIControllerInterface*>(
        InterlockedExchangePointer(reinterpret_cast<void**>(&controller_), nullptr));
    if (controller == nullptr) return;
    delete controller;
    SetEvent(deleted_);
    WaitForSingleObject(unloaded_, 20000);
  }

  const DWORD host_;
  const HANDLE deleted_;
  const HANDLE unloaded_;
  ZORVAMXGUIControllerInterface* controller_ = nullptr;
};

TEST(DllUnloadTest, TheHostUnloadsTheDllRightAfterDeleteWhileAWorkerIsStillInside) {
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVendorKey);
  WriteSetting(kEnabledValue, 1);
  WriteSetting(k3dEnabledValue, 1);
  HMODULE dll = LoadLibraryW(kDllName);
  ASSERT_NE(dll, nullptr);
  using Factory = ZORVAMXGUIControllerInterface* (*)(ZORVAMXViewBase*, const wchar_t*);
  auto create = reinterpret_cast<Factory>(reinterpret_cast<void*>(GetProcAddress(dll, kFactory)));
  ASSERT_NE(create, nullptr);

  UnloadingView view;
  ZORVAMXGUIControllerInterface* controller = create(view.AsView(), nullptr);
  controller->Initialize();
  view.Arm(controller);
  WriteSetting(k3dEnabledValue, 0);  // the settings dispatcher calls the view
  ASSERT_TRUE(view.WaitUntilDeleted());
  FreeLibrary(dll);
  EXPECT_NE(GetModuleHandleW(kDllName), nullptr) << "unloaded while a worker is inside";
  view.Unloaded();  // the worker returns into the library's code now

  // The DLL goes once the last worker thread has left it.
  for (int i = 0; i < 1000 && GetModuleHandleW(kDllName) != nullptr; ++i) Sleep(10);
  EXPECT_EQ(GetModuleHandleW(kDllName), nullptr);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVendorKey);
}

// The host's own delete waits only until the workers are done with the
// controller, not for their threads to leave the system: the DLL unloaded at
// once stays until the last of them has left it, then goes.
TEST(DllUnloadTest, TheHostUnloadsTheDllRightAfterItsOwnDelete) {
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVendorKey);
  WriteSetting(kEnabledValue, 1);
  for (int round = 0; round < 20; ++round) {
    HMODULE dll = LoadLibraryW(kDllName);
    ASSERT_NE(dll, nullptr);
    using Factory = ZORVAMXGUIControllerInterface* (*)(ZORVAMXViewBase*, const wchar_t*);
    auto create = reinterpret_cast<Factory>(reinterpret_cast<void*>(GetProcAddress(dll, kFactory)));
    ASSERT_NE(create, nullptr);
    UnloadingView view;  // never armed: only a view
    ZORVAMXGUIControllerInterface* controller = create(view.AsView(), nullptr);
    controller->Initialize();
    delete controller;
    FreeLibrary(dll);
    for (int i = 0; i < 1000 && GetModuleHandleW(kDllName) != nullptr; ++i) Sleep(10);
    ASSERT_EQ(GetModuleHandleW(kDllName), nullptr) << "round " << round;
  }
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVendorKey);
}

}  // namespace
