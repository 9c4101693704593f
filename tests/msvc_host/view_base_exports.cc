#include "view_base_exports.h"

#include "host_output.h"
#include "type_info.h"

namespace {

// A ZORVAMXViewBase as the Visual C++ ABI lays it out.
struct RawView {
  const void* const* vftable;
};

// Any polymorphic class: typeid and dynamic_cast<void*> on one ask the
// runtime, which reads the object's table and what precedes it.
struct Polymorphic {
  virtual void Any() {}
};

}  // namespace

// Declared apart from the public header's class, under the same names.
extern "C" {
__declspec(dllimport) RawView* ImportedConstruct(RawView* self) __asm__(
    "??0ZORVAMXViewBase@@QEAA@XZ");
__declspec(dllimport) RawView* ImportedCopyConstruct(RawView* self, const RawView* other) __asm__(
    "??0ZORVAMXViewBase@@QEAA@AEBV0@@Z");
__declspec(dllimport) RawView* ImportedAssign(RawView* self, const RawView* other) __asm__(
    "??4ZORVAMXViewBase@@QEAAAEAV0@AEBV0@@Z");
__declspec(dllimport) void ImportedDestroy(RawView* self) __asm__("??1ZORVAMXViewBase@@UEAA@XZ");
__declspec(dllimport) extern const
    void* const ImportedVftable[5] __asm__("??_7ZORVAMXViewBase@@6B@");
}

ViewBaseExportsReport CheckViewBaseExports() {
  static const void* const kOtherTable[5] = {};
  ViewBaseExportsReport report = {};
  const void* const* base = ImportedVftable;

  RawView constructed = {kOtherTable};
  report.constructorReturnsThis = ImportedConstruct(&constructed) == &constructed;
  report.constructorInstallsTheBaseTable = constructed.vftable == base;

  RawView copied = {kOtherTable};
  const RawView source = {kOtherTable};
  report.copyConstructorReturnsThisAndInstallsTheBaseTable =
      ImportedCopyConstruct(&copied, &source) == &copied && copied.vftable == base;

  RawView assigned = {kOtherTable};
  report.assignmentReturnsThisAndKeepsTheTable =
      ImportedAssign(&assigned, &constructed) == &assigned && assigned.vftable == kOtherTable;

  RawView destroyed = {kOtherTable};
  ImportedDestroy(&destroyed);
  report.destructorInstallsTheBaseTable = destroyed.vftable == base;

  report.slotsAreFilled = base[0] != nullptr && base[1] != nullptr && base[1] != base[0];
  for (int slot = 2; slot < 5; ++slot) {
    report.slotsAreFilled = report.slotsAreFilled && base[slot] == base[1];
  }

  // Slot 0 with bit 0 clear destroys without freeing: safe on the stack.
  using DeletingDestructor = void* (*)(RawView*, unsigned);
  RawView deleted = {kOtherTable};
  void* result = reinterpret_cast<DeletingDestructor>(const_cast<void*>(base[0]))(&deleted, 0);
  report.deletingDestructorWithoutFreeingReturnsThis =
      result == &deleted && deleted.vftable == base;

  RawView only = {kOtherTable};
  ImportedConstruct(&only);
  Polymorphic* object = reinterpret_cast<Polymorphic*>(&only);
  report.typeidNamesTheBase = SameText(typeid(*object).raw_name(), ".?AVZORVAMXViewBase@@") &&
                              SameText(typeid(*object).name(), "class ZORVAMXViewBase");
  report.castToVoidFindsTheObject = dynamic_cast<void*>(object) == &only;
  return report;
}
