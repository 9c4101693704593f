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
};

ViewBaseExportsReport CheckViewBaseExports();
