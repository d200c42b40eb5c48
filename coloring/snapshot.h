// A picture of the AR view. TakeSnapshot (the snapshot button's click) asks for it; the next
// time the main camera has drawn the camera image and the creatures, before the buttons go on
// top, the screen is written as a PNG into the user's pictures folder and the banner shows the
// file's name. Sits on the main camera's object.
#pragma once

#include <filesystem>
#include <string>

#include "engine/component.h"

namespace engine {
class TypeRegistry;
}

namespace coloring {

// The user's pictures folder: XDG_PICTURES_DIR from user-dirs.dirs in $XDG_CONFIG_HOME (else
// ~/.config), when it names an absolute folder or one below $HOME; else ~/Pictures.
std::filesystem::path pictures_folder();
// A name in `folder` that is not taken yet: dinoar-YYYYMMDD-HHMMSS.png, then -2, -3, ...
std::filesystem::path free_picture_name(const std::filesystem::path& folder);

class Snapshot : public engine::Component {
 public:
  std::string _savedSpanish = "Foto guardada: ";
  std::string _savedEnglish = "Photo saved: ";
  std::string _failedSpanish = "No se pudo guardar la foto";
  std::string _failedEnglish = "The photo could not be saved";
  float _bannerSeconds = 4;

  void TakeSnapshot();
  void on_post_render(engine::Camera& camera) override;
  // The last picture written, empty before the first.
  const std::filesystem::path& last_picture() const { return last_; }

  static void register_type(engine::TypeRegistry& registry);

 private:
  void tell(const std::string& message);
  engine::Routine hide_banner_later();
  bool pending_ = false;
  std::filesystem::path last_;
};

}  // namespace coloring
