#include "controller/msvc_abi_boundary.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#include "ZORVAMXAPOGUILibrary.h"

namespace zorvamx::msvc_abi {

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

// None of these lets an exception out (a Visual C++ frame cannot take a GNU
// one): allocation failure inside the controller ends the process instead.
namespace {

// The destructor waits for the controller's threads.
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

constexpr LocatedTable<ControllerVftable> kControllerVftable = {
    &typeInformation.controllerLocator,
    {&DeleteController, &Initialize, &ToggleEnabled, &Toggle3dEnabled, &ToggleAutoVolumeEnabled,
     &RestoreDefaults},
};

// Ends the process, as the runtime's handler for a call of a pure slot does.
[[noreturn]] void PureCall() noexcept { std::abort(); }

// Reached only for an object that is no more than the abstract base, which
// only the base's own constructor and destructor see. Freeing one would
// hand the host's memory to this DLL's heap: that, like a pure call, cannot
// come from correct code, and ends the process.
void* DeleteViewBase(View* self, unsigned flags) noexcept {
  if (flags & 1u) PureCall();
  zorvamx_msvc_ViewBase_Destroy(self);
  return self;
}

// The base's table as a view's table pointer holds it.
const ViewVftable* ViewBaseTable() {
  return reinterpret_cast<const ViewVftable*>(&zorvamx_msvc_ViewBase_vftable);
}

}  // namespace

extern "C" {

Controller* zorvamx_msvc_CreateController(View* view, const wchar_t* endpointId) noexcept {
  try {
    std::unique_ptr<Bridge> bridge(new Bridge(view));
    bridge->controller.reset(CreateZORVAMXGUIController(&bridge->view, endpointId));
    Controller* controller = new Controller{&kControllerVftable.table, bridge.get()};
    bridge.release();
    return controller;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const LocatedTable<ViewBaseVftable> zorvamx_msvc_ViewBase_locatedVftable = {
    &typeInformation.viewBaseLocator,
    {&DeleteViewBase, {&PureCall, &PureCall, &PureCall, &PureCall}},
};

View* zorvamx_msvc_ViewBase_Construct(View* self) noexcept {
  self->vftable = ViewBaseTable();
  return self;
}

View* zorvamx_msvc_ViewBase_CopyConstruct(View* self, const View*) noexcept {
  self->vftable = ViewBaseTable();
  return self;
}

View* zorvamx_msvc_ViewBase_Assign(View* self, const View*) noexcept { return self; }

void zorvamx_msvc_ViewBase_Destroy(View* self) noexcept { self->vftable = ViewBaseTable(); }

}  // extern "C"

// The exported name is the table itself, after the locator's slot.
static_assert(offsetof(LocatedTable<ViewBaseVftable>, table) == 8);
asm(".globl zorvamx_msvc_ViewBase_vftable\n"
    ".set zorvamx_msvc_ViewBase_vftable, zorvamx_msvc_ViewBase_locatedVftable + 8\n");

}  // namespace zorvamx::msvc_abi
