// ZORVAMXAPOGUILibrary: the controller behind the enhancement's settings
// window. The host implements ZORVAMXViewBase, creates a controller with
// CreateZORVAMXGUIController, calls Initialize once, forwards the user's
// commands, and deletes the controller when the window closes.
//
// What the host must keep:
//  - Keep the view valid until `delete controller` has returned, and let it
//    take calls on any thread: they come from the host's thread (inside
//    Initialize) and from the library's worker threads, never two at once.
//  - While the host's thread is inside `delete controller`, no view call may
//    wait for that thread: delete waits for each worker thread, at most 10 s.
//    A view call still running when delete gives up makes no further call,
//    but the view must stay valid until it has returned. At any other time a
//    view call may wait for the host's thread (SendMessage, say).
//  - A view call may itself delete the controller, on any thread, inside
//    Initialize too: that delete waits for no thread, no view call follows,
//    and the call returns normally (Initialize then returns at once).
#ifndef ZORVAMXAPOGUILIBRARY_H_
#define ZORVAMXAPOGUILIBRARY_H_

// The Windows DLL has two faces with the same controller behind them: one
// for hosts built with the Visual C++ ABI (MSVC, clang-cl; link
// ZORVAMXAPOGUILibrary.lib) and one for hosts built with the GNU ABI
// (MinGW-w64 g++ or clang; link libZORVAMXAPOGUILibrary.dll.a). Either kind
// of host compiles this header unchanged. Only in the Visual C++ ABI does the
// factory catch allocation failure: it then returns null, and no exception
// ever reaches the host; should memory run out inside the controller's other
// operations, the process ends. In the GNU ABI the factory throws
// std::bad_alloc.
//
// ZORVAMX_API: the library's own build defines it as the export attribute; a
// host of the Windows DLL imports the class, anywhere else it is empty.
#ifndef ZORVAMX_API
#ifdef _WIN32
#define ZORVAMX_API __declspec(dllimport)
#else
#define ZORVAMX_API
#endif
#endif

// The controls, as the view calls number them: the three switches (values
// 1.0 on, 0.0 off) come first, then restore defaults (enabled state only).
// The calls take the number as an int.
enum ZORVAMXControl {
  ZORVAMXControlMainSwitch = 0,
  ZORVAMXControl3d = 1,
  ZORVAMXControlAutoVolume = 2,
  ZORVAMXControlRestoreDefaults = 3,
  ZORVAMXSwitchCount = 3,
  ZORVAMXControlCount = 4
};

// Implemented by the host. The class has no state; it is exported whole.
class ZORVAMX_API ZORVAMXViewBase {
 public:
  ZORVAMXViewBase();
  ZORVAMXViewBase(const ZORVAMXViewBase& other);
  ZORVAMXViewBase& operator=(const ZORVAMXViewBase& other);
  virtual ~ZORVAMXViewBase();

  // Makes a control (ZORVAMXControl) usable or greys it out.
  virtual void SetControlEnabled(int control, bool enabled) = 0;
  // Shows a switch (below ZORVAMXSwitchCount) as on (exactly 1.0) or off
  // (exactly 0.0).
  virtual void SetControlValue(int control, double value) = 0;
  // The current speaker configuration lets the enhancement run.
  virtual void OnSpeakerModeSupported() = 0;
  // The enhancement is bypassed for the current speaker configuration.
  virtual void OnSpeakerModeNotSupported() = 0;
};

// Returned by the factory; the host deletes it through this interface.
class ZORVAMXGUIControllerInterface {
 public:
  virtual ~ZORVAMXGUIControllerInterface() {}
  // Once, after creation, before any other call.
  virtual void Initialize() = 0;
  virtual void ToggleEnabled() = 0;
  virtual void Toggle3dEnabled() = 0;
  virtual void ToggleAutoVolumeEnabled() = 0;
  virtual void RestoreDefaults() = 0;
};

// `view` must outlive the controller. `endpointId` is the audio render
// endpoint's identifier, or null when the window has no endpoint; the string
// is copied.
ZORVAMX_API ZORVAMXGUIControllerInterface* CreateZORVAMXGUIController(ZORVAMXViewBase* view,
                                                                      const wchar_t* endpointId);

#endif  // ZORVAMXAPOGUILIBRARY_H_
