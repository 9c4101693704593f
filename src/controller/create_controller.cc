/*
 * Allocates a controller that the caller must delete; it makes no view call before Initialize.
 */
#include "ZORVAMXAPOGUILibrary.h"
#include "controller/zorvamx_gui_controller.h"

ZORVAMXGUIControllerInterface* CreateZORVAMXGUIController(ZORVAMXViewBase* view,
                                                          const wchar_t* endpointId) {
  return new ZORVAMXGUIController(view, endpointId);
}
