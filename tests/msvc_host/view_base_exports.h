// The view class's Visual C++ exports called by their decorated names on
// bare memory, as the code a Visual C++ compiler generates for a derived
// class calls them.
#pragma once

struct ViewBaseExportsReport {
  bool constructorReturnsThis;
  bool constructorInstallsTheBaseTable;
  bool copyConstructorReturnsThisAndInstallsTheBaseTable;
  bool assignmentReturnsThisAndKeepsTheTable;
  bool destructorInstallsTheBaseTable;
  bool slotsAreFilled;  // slot 0 the destructor, slots 1-4 one other handler
  bool deletingDestructorWithoutFreeingReturnsThis;
  // The runtime's typeid and dynamic_cast<void*> on an object that is only
  // the base (as one is while the base constructs it).
  bool typeidNamesTheBase;
  bool castToVoidFindsTheObject;
};

ViewBaseExportsReport CheckViewBaseExports();
