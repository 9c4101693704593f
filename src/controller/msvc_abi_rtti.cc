#include "controller/msvc_abi_rtti.h"

#include <cstdlib>
#include <cstring>

#include "platform/module.h"

namespace zorvamx::msvc_abi {

namespace {

uint32_t ImageRelative(const void* address) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) -
                               reinterpret_cast<uintptr_t>(platform::ThisModuleBase()));
}

// The table a type_info object begins with: its deleting destructor alone.
// The descriptors here are never destroyed; a call means a broken host, and
// ends the process.
void* DestroyTypeInfo(void*, unsigned) noexcept { std::abort(); }
const void* const kTypeInfoVftable[] = {reinterpret_cast<const void*>(&DestroyTypeInfo)};

// The class's own entries; the array's further bases are the caller's.
template <unsigned long NameSize, int Bases>
void Describe(ClassDescription<NameSize, Bases>& c, const char (&decoratedName)[NameSize]) {
  c.type.typeInfoVftable = kTypeInfoVftable;
  c.type.undecoratedName = nullptr;
  std::memcpy(c.type.decoratedName, decoratedName, NameSize);
  c.asBase = {ImageRelative(&c.type),
              Bases - 1,
              {0, -1, 0},
              kBaseHasHierarchyDescriptor,
              ImageRelative(&c.hierarchy)};
  c.hierarchy = {0, 0, Bases, ImageRelative(c.baseClassArray)};
  c.baseClassArray[0] = ImageRelative(&c.asBase);
  c.baseClassArray[Bases] = 0;
}

template <unsigned long NameSize, int Bases>
void Locate(CompleteObjectLocator& locator, const ClassDescription<NameSize, Bases>& c) {
  locator = {kLocatorSignature,      0, 0, ImageRelative(&c.type), ImageRelative(&c.hierarchy),
             ImageRelative(&locator)};
}

}  // namespace

TypeInformation::TypeInformation() {
  Describe(viewBase, ".?AVZORVAMXViewBase@@");
  Describe(controllerInterface, ".?AVZORVAMXGUIControllerInterface@@");
  Describe(controller, ".?AVZORVAMXGUIController@@");
  controller.baseClassArray[1] = ImageRelative(&controllerInterface.asBase);
  Locate(viewBaseLocator, viewBase);
  Locate(controllerLocator, controller);
}

TypeInformation typeInformation;

}  // namespace zorvamx::msvc_abi
