// The help screen: pages side by side on one strip, turned by horizontal drags; the strip
// glides to the current page and that page's indicator dot takes the highlight color.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/gui/ui.h"
#include "engine/math.h"

namespace engine {
class TypeRegistry;
}

namespace shell {

class PanelHelp : public engine::Component {
 public:
  // A drag must cover more than this many whole pixels to turn a page.
  static constexpr int kTurnPixels = 200;
  // Glide rate per second, and the distance below which the strip snaps onto its page.
  static constexpr float kGlideRate = 6.0f;
  static constexpr float kSnapDistance = 2.0f;

  std::vector<engine::Image*> _imageIndicator;
  engine::RectTransform* _contePanelHelp = nullptr;
  engine::Color _colorCurrentIndicator = engine::Color::white();
  int32_t _animationMovement = 0;
  int32_t _currentIndicator = 0;
  bool _playAnimation = false;
  engine::Vec3 _initPositionTouch{0, 0, 0};

  void awake() override;
  void update() override;

  void ChangeColorCurrentIndicator();
  void ChangeCurrentIndicator();
  void AnimationPanel();

  int page_count() const { return static_cast<int>(_imageIndicator.size()); }
  // The strip position that shows page `index`.
  engine::Vec2 page_position(int index) const;

 private:
  engine::Vec2 pointer() const;
};

void register_panel_help_types(engine::TypeRegistry& registry);

}  // namespace shell
