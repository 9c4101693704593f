// type_info as the Visual C++ runtime defines it, reduced to what the host
// uses, so that `typeid` compiles without the runtime's headers. The
// compiler's type descriptors are laid out as this class; comparison and
// names come from vcruntime140.dll (vcruntime140.def).
#pragma once

struct TypeInfoData {
  const char* undecoratedName;  // made by the runtime on the first name()
  const char decoratedName[1];  // ".?AV" class name "@@", as long as it is
};

// Where the runtime keeps the names it makes (an interlocked list head).
struct alignas(16) TypeInfoNames {
  void* head[2];
};
extern TypeInfoNames typeInfoNames;  // freestanding_runtime.cc

extern "C" int __std_type_info_compare(const TypeInfoData* left, const TypeInfoData* right);
extern "C" const char* __std_type_info_name(TypeInfoData* data, TypeInfoNames* names);

class type_info {
 public:
  type_info(const type_info&) = delete;
  type_info& operator=(const type_info&) = delete;
  virtual ~type_info();

  bool operator==(const type_info& other) const {
    return __std_type_info_compare(&data_, &other.data_) == 0;
  }
  bool operator!=(const type_info& other) const { return !(*this == other); }
  const char* raw_name() const { return data_.decoratedName; }
  const char* name() const { return __std_type_info_name(&data_, &typeInfoNames); }

 private:
  mutable TypeInfoData data_;
};

namespace std {
using ::type_info;
}
