#include "controller/msvc_abi_boundary.h"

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

constexpr ControllerVftable kControllerVftable = {
    &DeleteController,        &Initialize,      &ToggleEnabled, &Toggle3dEnabled,
    &ToggleAutoVolumeEnabled, &RestoreDefaults,
};

// Reached only for an object that is no more than the abstract base, which
// only the base's own constructor and destructor see.
void* DeleteViewBase(View* self, unsigned flags) noexcept {
  zorvamx_msvc_ViewBase_Destroy(self);
  if (flags & 1u) ::operator delete(self);
  return self;
}

void PureCall() noexcept { std::abort(); }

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
    Controller* controller = new Controller{&kControllerVftable, bridge.get()};
    bridge.release();
    return controller;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const ViewBaseVftable zorvamx_msvc_ViewBase_vftable = {
    &DeleteViewBase, {&PureCall, &PureCall, &PureCall, &PureCall}};

View* zorvamx_msvc_ViewBase_Construct(View* self) noexcept {
  self->vftable = ViewBaseTable();
  return self;
}

View* zorvamx_msvc_ViewBase_CopyConstruct(View* self, const View*) noexcept {
  self->vftable = ViewBaseTable();
  return self;
}

View* zorvamx_msvc_ViewBase_Assign(View* self, const View*) noexcept { return self; }

void zorvamx_msvc_ViewBase_Destroy(View* self) noexcept {
  self->vftable = ViewBaseTable();
}

}  // extern "C"

}  // namespace zorvamx::msvc_abi
