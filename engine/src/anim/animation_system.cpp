#include "engine/anim/animation_system.h"

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/anim/clip_player.h"
#include "engine/model/model.h"
#include "engine/reflect.h"
#include "engine/render/render.h"

namespace engine {

void AnimationSystem::refresh_list() {
  const uint64_t version = engine().scene_components_version();
  if (listed_for_ == &engine() && version == listed_version_) return;
  listed_for_ = &engine();
  listed_version_ = version;
  animated_.clear();
  animators_.clear();
  for (Component* c : engine().scene_components()) {
    if (auto* a = dynamic_cast<Animator*>(c)) {
      animated_.push_back(c);
      animators_.push_back(a);
    } else if (dynamic_cast<ClipPlayer*>(c)) {
      animated_.push_back(c);
    }
  }
}

void AnimationSystem::animate(float dt) {
  refresh_list();
  // Events may add or remove components: the pass goes over the list as it stood.
  snapshot_ = animated_;
  for (Component* c : snapshot_) {
    if (!c->running()) continue;
    if (auto* a = dynamic_cast<Animator*>(c)) a->evaluate(dt);
    else static_cast<ClipPlayer*>(c)->advance(dt);
  }
}

void AnimationSystem::on_object_destroyed(GameObject& obj) {
  refresh_list();
  for (Animator* a : animators_)
    if (a->running() && a->animates(obj)) a->forget_targets();
}

void AnimationSystem::on_component_destroyed(Component& gone) {
  refresh_list();
  for (Animator* a : animators_)
    if (a->running() && a->animates(gone)) a->forget_targets();
}

void register_animation_loaders(AssetStore& assets) {
  assets.register_loader<Model>(load_model_file);
  assets.register_loader<Mesh>(load_mesh_file);
  assets.register_loader<AnimationClip>(load_clip_file);
  assets.register_loader<AnimatorController>(
      [&assets](const std::filesystem::path& file) { return load_controller_file(file, assets); });
}

void register_animation_types(TypeRegistry& registry) {
  TypeBuilder<Animator> animator("Animator");
  animator.field("controller", &Animator::controller).field("speed", &Animator::speed);
  animator.info().methods.push_back({"SetTrigger", [](Component& c, const std::string& a) {
                                       static_cast<Animator&>(c).set_trigger(std::string_view(a));
                                     }});
  animator.info().methods.push_back({"Play", [](Component& c, const std::string& a) {
                                       static_cast<Animator&>(c).play(a);
                                     }});
  animator.add(registry);

  TypeBuilder<ClipPlayer> player("ClipPlayer");
  player.field("clips", &ClipPlayer::clips)
      .field("clip", &ClipPlayer::clip)
      .field("play_automatically", &ClipPlayer::play_automatically);
  player.info().methods.push_back({"Play", [](Component& c, const std::string& a) {
                                     static_cast<ClipPlayer&>(c).play(a);
                                   }});
  player.info().methods.push_back({"Stop", [](Component& c, const std::string&) { static_cast<ClipPlayer&>(c).stop(); }});
  player.add(registry);
}

void install_animation(Engine& engine) {
  register_animation_loaders(engine.assets());
  register_animation_types(TypeRegistry::global());
  install_model_hook();
  if (!engine.system<AnimationSystem>()) engine.add_system(std::make_unique<AnimationSystem>());
}

}  // namespace engine
