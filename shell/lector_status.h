// The AR scene's hint: while no coloring page is in view the banner asks, in the chosen
// language, to point the camera at one; it slides away once a page is found.
#pragma once

#include <string>

#include "engine/component.h"

namespace engine {
class TypeRegistry;
}

namespace shell {

class LectorStatus : public engine::Component {
 public:
  std::string _textSpanish;
  std::string _textEnglish;

  void awake() override;
  void update() override;

  // True when any page (image target) of the scene is being tracked.
  bool page_found() const;

 private:
  std::string message_;
  bool asking_ = false;
  bool reported_ = false;
};

void register_lector_status_types(engine::TypeRegistry& registry);

}  // namespace shell
