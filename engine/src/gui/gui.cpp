// GUI passes: layout, then repaint, each calling every on_gui.
#include "engine/gui/gui.h"

namespace engine {

void Gui::gui() {
  for (Pass p : {Pass::Layout, Pass::Repaint}) {
    pass_ = p;
    color = Color::white();
    begin_pass(p);
    engine().call_on_gui();
    end_pass(p);
  }
}

}  // namespace engine
