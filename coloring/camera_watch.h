// Tells the user when the camera delivers no pictures: while the tracking system's camera is
// stopped (it failed to open, ended or stalled) the banner says so in the chosen language; it
// slides away when pictures come again. The app keeps running: the pages are simply lost. A
// run without a tracking system (no camera was asked for) leaves the banner to the page hint.
#pragma once

#include <string>

#include "engine/component.h"

namespace engine {
class TypeRegistry;
}

namespace coloring {

class CameraWatch : public engine::Component {
 public:
  std::string _textSpanish = "La cámara no envía imágenes";
  std::string _textEnglish = "The camera sends no pictures";

  void awake() override;
  void update() override;
  bool telling() const { return telling_; }

  static void register_type(engine::TypeRegistry& registry);

 private:
  std::string message_;
  bool telling_ = false;
};

}  // namespace coloring
