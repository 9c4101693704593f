// Run-time type information of the Visual C++ face, laid out as a Visual C++
// compiler emits it for x64, so that a host's `typeid` and `dynamic_cast`
// (the runtime's __RTtypeid, __RTDynamicCast and __RTCastToVoid) work on
// the objects this library hands out. The slot before each virtual table
// points to a complete object locator; from there, image-relative addresses
// lead to the class's type descriptor and its hierarchy of bases.
//
// Two classes are described as what they are to the host: the controller
// (class ZORVAMXGUIController, derived from ZORVAMXGUIControllerInterface)
// and the exported view base ZORVAMXViewBase. Single, non-virtual
// inheritance only: every base sits at offset 0.
#pragma once

#include <cstdint>

namespace zorvamx::msvc_abi {

// type_info as the runtime sees it. The runtime keeps the undecorated name
// it makes in `undecoratedName`, so a descriptor is writable.
template <unsigned long N>
struct TypeDescriptor {
  const void* typeInfoVftable;
  void* undecoratedName;
  char decoratedName[N];  // ".?AV" class name "@@"
};

// Where a base sits in the object: member displacement, then -1 for "not a
// virtual base".
struct BaseDisplacement {
  int32_t member;
  int32_t virtualBaseTable;
  int32_t withinVirtualBaseTable;
};

struct BaseClassDescriptor {
  uint32_t typeDescriptor;  // image-relative, as every reference below
  uint32_t containedBases;  // how many entries of the array follow this one's class
  BaseDisplacement where;
  uint32_t attributes;
  uint32_t classHierarchyDescriptor;
};
constexpr uint32_t kBaseHasHierarchyDescriptor = 0x40;

struct ClassHierarchyDescriptor {
  uint32_t signature;   // 0
  uint32_t attributes;  // 0: no multiple or virtual inheritance
  uint32_t baseCount;   // the class itself included
  uint32_t baseClassArray;
};

struct CompleteObjectLocator {
  uint32_t signature;  // 1: image-relative references, x64
  uint32_t offset;     // of this table's pointer in the complete object
  uint32_t constructorDisplacementOffset;
  uint32_t typeDescriptor;
  uint32_t classHierarchyDescriptor;
  uint32_t self;  // this locator's own image-relative address: gives the image base
};
constexpr uint32_t kLocatorSignature = 1;

// One class: its descriptor, its own entry in base-class arrays, and its
// hierarchy with the array of its bases (itself first, then its base if
// any, then an empty entry, as the compiler ends the array).
template <unsigned long NameSize, int Bases>
struct ClassDescription {
  TypeDescriptor<NameSize> type;
  BaseClassDescriptor asBase;
  ClassHierarchyDescriptor hierarchy;
  uint32_t baseClassArray[Bases + 1];
};

struct TypeInformation {
  // Fills in every image-relative reference: such an address is no constant
  // of the language, so this runs when the module is loaded.
  TypeInformation();

  ClassDescription<sizeof ".?AVZORVAMXViewBase@@", 1> viewBase;
  ClassDescription<sizeof ".?AVZORVAMXGUIControllerInterface@@", 1> controllerInterface;
  ClassDescription<sizeof ".?AVZORVAMXGUIController@@", 2> controller;
  // What the slot before each table points to.
  CompleteObjectLocator viewBaseLocator;
  CompleteObjectLocator controllerLocator;
};
extern TypeInformation typeInformation;

}  // namespace zorvamx::msvc_abi
