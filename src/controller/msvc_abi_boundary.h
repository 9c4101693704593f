// The DLL's second face, for hosts built with the Visual C++ ABI. The class
// layout, virtual-table slots and member names of that ABI differ from the
// GNU one the library is built in, so the host's objects are reached as what
// they are to it: a pointer to a table of functions at offset 0. The
// functions declared here are exported under their Visual C++ decorated
// names (src/library/expected-exports.txt); the controller behind them is
// the one the GNU factory makes.
//
// x64 only: there member functions and plain functions share one calling
// convention (`this` is the first argument), which MinGW-w64 uses too.
#pragma once

#include <type_traits>

#include "controller/msvc_abi_rtti.h"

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

struct Controller;

// ZORVAMXGUIControllerInterface's virtual table in the Visual C++ ABI.
struct ControllerVftable {
  // Bit 0 of `flags` frees the object. Either way the controller is gone
  // when it returns, and the view is called no more.
  void* (*scalarDeletingDestructor)(Controller* self, unsigned flags);
  void (*initialize)(Controller* self);
  void (*toggleEnabled)(Controller* self);
  void (*toggle3dEnabled)(Controller* self);
  void (*toggleAutoVolumeEnabled)(Controller* self);
  void (*restoreDefaults)(Controller* self);
};

// A table as the Visual C++ ABI places it: the slot before the one an
// object points to holds the complete object locator (msvc_abi_rtti.h).
template <class Table>
struct LocatedTable {
  const CompleteObjectLocator* locator;
  Table table;
};

struct Bridge;

// The object the host holds: the table pointer at offset 0, as it expects.
struct Controller {
  const ControllerVftable* vftable;
  Bridge* bridge;
};
static_assert(std::is_standard_layout_v<Controller>);

extern "C" {

// ?CreateZORVAMXGUIController@@...: null when memory runs out.
Controller* zorvamx_msvc_CreateController(View* view, const wchar_t* endpointId) noexcept;

// ??_7ZORVAMXViewBase@@6B@, exported as data. Laid out as a ViewVftable:
// slot 0 the base's scalar deleting destructor (asked to free, it ends the
// process: only an object that is the base alone reaches it), then one
// handler in every pure slot, as the Visual C++ ABI has _purecall there. It
// ends the process; it takes no arguments, and under the x64 convention the
// caller's are ignored.
struct ViewBaseVftable {
  void* (*scalarDeletingDestructor)(View* self, unsigned flags);
  void (*pureSlots[4])();
};
static_assert(sizeof(ViewBaseVftable) == sizeof(ViewVftable));
// The exported table is the `table` member of the object below, after the
// slot that points to the class's locator.
extern const ViewBaseVftable zorvamx_msvc_ViewBase_vftable;
extern const LocatedTable<ViewBaseVftable> zorvamx_msvc_ViewBase_locatedVftable;

// The class has no state: constructors install the base's table (the
// derived class's constructor then installs its own), assignment copies
// nothing. Constructors and assignment return `this`, as the ABI requires.
View* zorvamx_msvc_ViewBase_Construct(View* self) noexcept;  // ??0...@XZ
View* zorvamx_msvc_ViewBase_CopyConstruct(View* self,
                                          const View* other) noexcept;       // ??0...@AEBV0@@Z
View* zorvamx_msvc_ViewBase_Assign(View* self, const View* other) noexcept;  // ??4
void zorvamx_msvc_ViewBase_Destroy(View* self) noexcept;                     // ??1

}  // extern "C"

}  // namespace zorvamx::msvc_abi
