// The DLL's second face, for hosts built with the Visual C++ ABI. The class
// layout, virtual-table slots and member names of that ABI differ from the
// GNU one the library is built in, so the host's objects are reached here as
// what they are to it: a pointer to a table of functions at offset 0. The
// functions below are exported under their Visual C++ decorated names by
// src/library/msvc-abi.def; the controller behind them is the one the GNU
// factory makes.
//
// x64 only: there member functions and plain functions share one calling
// convention (`this` is the first argument), which MinGW-w64 uses too.
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include "ZORVAMXAPOGUILibrary.h"

namespace zorvamx::msvc_abi {

struct View;

// A view's virtual table as the Visual C++ ABI lays out ZORVAMXViewBase:
// one slot for the destructor, then the four operations in declaration order.
struct ViewVftable {
  void* (*scalarDeletingDestructor)(View* self, unsigned flags);  // the library never calls it
  void (*setControlEnabled)(View* self, int control, bool enabled);
  void (*setControlValue)(View* self, int control, double value);
  void (*onSpeakerModeSupported)(View* self);
  void (*onSpeakerModeNotSupported)(View* self);
};

// The ZORVAMXViewBase part of a host's view: nothing but the table pointer.
struct View {
  const ViewVftable* vftable;
};

// Forwards the controller's view calls to the host's Visual C++ view.
class ForwardingView final : public ZORVAMXViewBase {
 public:
  explicit ForwardingView(View* view) : view_(view) {}

  void SetControlEnabled(int control, bool enabled) override {
    view_->vftable->setControlEnabled(view_, control, enabled);
  }
  void SetControlValue(int control, double value) override {
    view_->vftable->setControlValue(view_, control, value);
  }
  void OnSpeakerModeSupported() override { view_->vftable->onSpeakerModeSupported(view_); }
  void OnSpeakerModeNotSupported() override { view_->vftable->onSpeakerModeNotSupported(view_); }

 private:
  View* const view_;
};

// What a Visual C++ controller object owns: the forwarding view and, after
// it so that it is destroyed first, the controller that calls it.
struct Bridge {
  explicit Bridge(View* host) : view(host) {}
  ForwardingView view;
  std::unique_ptr<ZORVAMXGUIControllerInterface> controller;
};

struct Controller;

// ZORVAMXGUIControllerInterface's virtual table in the Visual C++ ABI.
struct ControllerVftable {
  void* (*scalarDeletingDestructor)(Controller* self, unsigned flags);
  void (*initialize)(Controller* self);
  void (*toggleEnabled)(Controller* self);
  void (*toggle3dEnabled)(Controller* self);
  void (*toggleAutoVolumeEnabled)(Controller* self);
  void (*restoreDefaults)(Controller* self);
};

// The object the host holds: the table pointer at offset 0, as it expects.
struct Controller {
  const ControllerVftable* vftable;
  Bridge* bridge;
};
static_assert(std::is_standard_layout_v<Controller>);

// None of these lets an exception out (a Visual C++ frame cannot take a GNU
// one): allocation failure inside the controller ends the process instead.
namespace {

// Bit 0 of `flags` frees the object; the destructor waits for the
// controller's threads, so the view is called no more once it returns.
void* DeleteController(Controller* self, unsigned flags) noexcept {
  delete self->bridge;
  self->bridge = nullptr;
  if (flags & 1u) delete self;
  return self;
}

void Initialize(Controller* self) noexcept { self->bridge->controller->Initialize(); }
void ToggleEnabled(Controller* self) noexcept { self->bridge->controller->ToggleEnabled(); }
void Toggle3dEnabled(Controller* self) noexcept { self->bridge->controller->Toggle3dEnabled(); }
void ToggleAutoVolumeEnabled(Controller* self) noexcept {
  self->bridge->controller->ToggleAutoVolumeEnabled();
}
void RestoreDefaults(Controller* self) noexcept { self->bridge->controller->RestoreDefaults(); }

constexpr ControllerVftable kControllerVftable = {
    &DeleteController, &Initialize,         &ToggleEnabled, &Toggle3dEnabled,
    &ToggleAutoVolumeEnabled, &RestoreDefaults,
};

// The base's own slots: the destructor, and for each pure operation a handler
// that ends the process, as calling a pure virtual function does.
void* DeleteViewBase(View* self, unsigned flags) noexcept;

template <typename... Arguments>
void PureCall(View*, Arguments...) noexcept {
  std::abort();
}

}  // namespace

extern "C" {

// ?CreateZORVAMXGUIController@@...: null when memory runs out.
Controller* zorvamx_msvc_CreateController(View* view, const wchar_t* endpointId) noexcept {
  try {
    std::unique_ptr<Bridge> bridge(new Bridge(view));
    bridge->controller.reset(CreateZORVAMXGUIController(&bridge->view, endpointId));
    Controller* controller = new Controller{&kControllerVftable, bridge.get()};
    bridge.release();
    return controller;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ??_7ZORVAMXViewBase@@6B@, exported as data.
extern const ViewVftable zorvamx_msvc_ViewBase_vftable;
const ViewVftable zorvamx_msvc_ViewBase_vftable = {
    &DeleteViewBase, &PureCall<int, bool>, &PureCall<int, double>, &PureCall<>, &PureCall<>,
};

// The class has no state: constructors install the base's table (the
// derived class's constructor then installs its own), assignment copies
// nothing. Constructors and assignment return `this`, as the ABI requires.
View* zorvamx_msvc_ViewBase_Construct(View* self) noexcept {
  self->vftable = &zorvamx_msvc_ViewBase_vftable;
  return self;
}

View* zorvamx_msvc_ViewBase_CopyConstruct(View* self, const View*) noexcept {
  self->vftable = &zorvamx_msvc_ViewBase_vftable;
  return self;
}

View* zorvamx_msvc_ViewBase_Assign(View* self, const View*) noexcept { return self; }

void zorvamx_msvc_ViewBase_Destroy(View* self) noexcept {
  self->vftable = &zorvamx_msvc_ViewBase_vftable;
}

}  // extern "C"

namespace {

// Reached only for an object that is no more than the abstract base, which
// only the base's own constructor and destructor see.
void* DeleteViewBase(View* self, unsigned flags) noexcept {
  zorvamx_msvc_ViewBase_Destroy(self);
  if (flags & 1u) ::operator delete(self);
  return self;
}

}  // namespace

}  // namespace zorvamx::msvc_abi
