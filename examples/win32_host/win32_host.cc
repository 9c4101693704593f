// A complete, small Win32 host of ZORVAMXAPOGUILibrary.dll: the model to copy
// when putting the controller behind a real settings window.
//
//   win32_host.exe [ENDPOINT_ID]
//
// ENDPOINT_ID is the audio render endpoint's identifier, as the audio system
// gives it, e.g. {0.0.0.00000000}.{5c1e9a8d-7b2f-4e61-9d3a-0f4b6c8e2a17}.
// Without it the window shows and changes the settings but never learns of
// a bypass.
//
// Threads. The library calls the view from this window's thread (inside
// Initialize) and from its own worker threads. Win32 controls belong to the
// thread that made them, so the view touches no control: it stores what it
// was told under a lock and posts one notification to the window; the
// window's thread then copies the state and updates its controls. The view never waits for the
// window's thread (no SendMessage, no waiting on anything the UI thread holds): that thread may be
// inside `delete controller`, which waits for those very worker threads.
//
// Commands. Clicking a switch only asks the controller to write the new
// value to the registry. The check mark changes when the library reports the
// value back, so the window always shows what the registry holds, also when
// someone else changed it. The switches are therefore plain BS_CHECKBOX
// buttons, not BS_AUTOCHECKBOX ones that would tick themselves.
//
// Closing. The controller is deleted in WM_DESTROY, while the window still
// exists. Once `delete` has returned no view call comes any more, so the
// view can go; notifications still queued for the window are discarded with
// it.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <mutex>
#include <string>

#include "ZORVAMXAPOGUILibrary.h"

namespace {

// Posted by the view when its state has changed; carries nothing.
constexpr UINT kViewChanged = WM_APP + 1;

// Child window ids: away from IDOK (1) and IDCANCEL (2), which
// IsDialogMessage sends for Enter and Escape.
constexpr int kFirstControlId = 1000;
constexpr int kStatusLine = 1100;
constexpr int kEndpointLine = 1101;
int ControlId(int control) { return kFirstControlId + control; }

// Everything the library has told the view so far.
struct ViewState {
  bool switchOn[ZORVAMXSwitchCount] = {false, false, false};
  bool enabled[ZORVAMXControlCount] = {false, false, false, false};
  enum SpeakerMode { kUnknown, kSupported, kNotSupported } speakerMode = kUnknown;
};

// The view handed to the library. Each call updates the state under a short
// lock and posts at most one notification until the window has taken the
// state: a burst of calls from the worker threads costs one repaint, and the
// message queue cannot overflow.
class WindowView : public ZORVAMXViewBase {
 public:
  explicit WindowView(HWND window) : window_(window) {}

  void SetControlEnabled(int control, bool enabled) override {
    Change([&](ViewState& state) {
      if (control >= 0 && control < ZORVAMXControlCount) state.enabled[control] = enabled;
    });
  }
  void SetControlValue(int control, double value) override {
    Change([&](ViewState& state) {
      if (control >= 0 && control < ZORVAMXSwitchCount) state.switchOn[control] = value == 1.0;
    });
  }
  void OnSpeakerModeSupported() override {
    Change([](ViewState& state) { state.speakerMode = ViewState::kSupported; });
  }
  void OnSpeakerModeNotSupported() override {
    Change([](ViewState& state) { state.speakerMode = ViewState::kNotSupported; });
  }

  // On the window's thread, for kViewChanged: the state as it is now.
  ViewState Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    notificationPending_ = false;
    return state_;
  }

 private:
  template <typename Update>
  void Change(Update update) {
    std::lock_guard<std::mutex> lock(mutex_);
    update(state_);
    if (!notificationPending_) {
      // PostMessageW never waits for the window's thread. Should it fail
      // (queue full), the next change tries again.
      notificationPending_ = PostMessageW(window_, kViewChanged, 0, 0) != FALSE;
    }
  }

  const HWND window_;
  std::mutex mutex_;  // never held while calling the controller
  ViewState state_;
  bool notificationPending_ = false;
};

// What belongs to one window. The view is declared first so that it is
// destroyed last: it must outlive the controller.
struct Host {
  std::wstring endpointId;  // empty: no endpoint
  std::unique_ptr<WindowView> view;
  std::unique_ptr<ZORVAMXGUIControllerInterface> controller;
  HFONT font = nullptr;
};

Host* HostOf(HWND window) {
  return reinterpret_cast<Host*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// ------------------------------------------------------------------ layout

// Client-area layout in pixels at 96 dpi, scaled to the screen's dpi.
constexpr int kClientWidth = 400;
constexpr int kClientHeight = 226;
constexpr int kMargin = 12;
constexpr int kLineHeight = 20;

int Scale(int pixels) {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return MulDiv(pixels, dpi, 96);
}

void AddChild(HWND parent, const wchar_t* windowClass, const wchar_t* text, DWORD style, int id,
              int x, int y, int width, int height) {
  HWND child = CreateWindowExW(
      0, windowClass, text, WS_CHILD | WS_VISIBLE | style, Scale(x), Scale(y), Scale(width),
      Scale(height), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
  // Our own thread's window: sending is fine here.
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(HostOf(parent)->font), FALSE);
}

void CreateControls(HWND window) {
  Host* host = HostOf(window);
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  host->font = CreateFontIndirectW(&metrics.lfMessageFont);

  const int inner = kClientWidth - 2 * kMargin;
  AddChild(window, L"BUTTON", L"Settings", BS_GROUPBOX, -1, kMargin, 6, inner, 150);
  // Disabled until the library says otherwise. 3D and automatic volume are
  // indented: they only matter while the enhancement is on.
  const DWORD switchStyle = BS_CHECKBOX | WS_TABSTOP | WS_DISABLED;
  AddChild(window, L"BUTTON", L"&Enhancement", switchStyle, ControlId(ZORVAMXControlMainSwitch), 24,
           28, inner - 24, 24);
  AddChild(window, L"BUTTON", L"&3D sound", switchStyle, ControlId(ZORVAMXControl3d), 44, 54,
           inner - 44, 24);
  AddChild(window, L"BUTTON", L"&Automatic volume", switchStyle,
           ControlId(ZORVAMXControlAutoVolume), 44, 80, inner - 44, 24);
  AddChild(window, L"BUTTON", L"&Restore defaults", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED,
           ControlId(ZORVAMXControlRestoreDefaults), 24, 116, 132, 28);

  AddChild(window, L"STATIC", L"Speaker configuration: waiting for the library", SS_LEFT,
           kStatusLine, kMargin + 2, 168, inner, kLineHeight);
  std::wstring endpoint = host->endpointId.empty()
                              ? std::wstring(L"No endpoint given: bypass is not watched")
                              : L"Endpoint: " + host->endpointId;
  AddChild(window, L"STATIC", endpoint.c_str(), SS_LEFT | SS_ENDELLIPSIS | SS_NOPREFIX,
           kEndpointLine, kMargin + 2, 168 + kLineHeight + 4, inner, kLineHeight);
}

// ------------------------------------------------------------------ updates

// On the window's thread: shows the view's state.
void ShowState(HWND window, const ViewState& state) {
  for (int control = 0; control < ZORVAMXControlCount; ++control) {
    HWND child = GetDlgItem(window, ControlId(control));
    EnableWindow(child, state.enabled[control]);
    if (control < ZORVAMXSwitchCount) {
      SendMessageW(child, BM_SETCHECK, state.switchOn[control] ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
  const wchar_t* status = state.speakerMode == ViewState::kSupported
                              ? L"Speaker configuration: supported"
                          : state.speakerMode == ViewState::kNotSupported
                              ? L"Speaker configuration: not supported (enhancement bypassed)"
                              : L"Speaker configuration: waiting for the library";
  SetDlgItemTextW(window, kStatusLine, status);
}

// A click on one of the four controls: a command to the controller, which
// writes the registry and returns. Nothing changes on screen here.
void OnCommand(HWND window, int id) {
  Host* host = HostOf(window);
  if (!host->controller) return;
  switch (id - kFirstControlId) {
    case ZORVAMXControlMainSwitch:
      host->controller->ToggleEnabled();
      break;
    case ZORVAMXControl3d:
      host->controller->Toggle3dEnabled();
      break;
    case ZORVAMXControlAutoVolume:
      host->controller->ToggleAutoVolumeEnabled();
      break;
    case ZORVAMXControlRestoreDefaults:
      host->controller->RestoreDefaults();
      break;
    default:
      break;
  }
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      Host* host = static_cast<Host*>(create->lpCreateParams);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));
      CreateControls(window);
      // The view first, then the controller that calls it. Initialize calls
      // the view on this thread; the state it posts is shown once the
      // message loop runs.
      host->view.reset(new WindowView(window));
      host->controller.reset(CreateZORVAMXGUIController(
          host->view.get(), host->endpointId.empty() ? nullptr : host->endpointId.c_str()));
      host->controller->Initialize();
      return 0;
    }
    case kViewChanged: {
      Host* host = HostOf(window);
      if (host->view) ShowState(window, host->view->Take());
      return 0;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) OnCommand(window, LOWORD(wParam));
      return 0;
    case WM_DESTROY: {
      Host* host = HostOf(window);
      // Waits for the library's worker threads; they never wait for us, so
      // this returns. From here on the view is called no more.
      host->controller.reset();
      host->view.reset();
      if (host->font) DeleteObject(host->font);
      host->font = nullptr;
      PostQuitMessage(0);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// The endpoint identifier from the command line, or an empty string.
std::wstring EndpointIdArgument() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring endpointId = arguments && count > 1 ? arguments[1] : L"";
  LocalFree(arguments);
  return endpointId;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  Host host;
  host.endpointId = EndpointIdArgument();

  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = L"ZorvamxWin32Host";
  if (!RegisterClassExW(&windowClass)) return 1;

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT frame = {0, 0, Scale(kClientWidth), Scale(kClientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"ZORVAMX audio enhancement", style,
                                CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, instance, &host);
  if (!window) return 1;
  ShowWindow(window, show);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab and Alt+letter between the controls, as in a dialog.
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
