#include "ZORVAMXAPOGUILibrary.h"

// Out of line so that the class, with its virtual table, is exported whole.
ZORVAMXViewBase::ZORVAMXViewBase() = default;
ZORVAMXViewBase::ZORVAMXViewBase(const ZORVAMXViewBase&) = default;
ZORVAMXViewBase& ZORVAMXViewBase::operator=(const ZORVAMXViewBase&) = default;
ZORVAMXViewBase::~ZORVAMXViewBase() = default;
