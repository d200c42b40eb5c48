/*
 * Plays animators and clip players for the engine, and registers animation with the asset store,
 * the type registry and the model hook. Each animate call refreshes a cached component list,
 * copies it, then evaluates the running entries in list order. The destruction callbacks search
 * the same cache so that animators drop bindings to whatever is going away; between the unloading
 * and loaded callbacks they do nothing.
 */
#include "engine/anim/animation_system.h"

#include "engine/anim/animation.h"
#include "engine/anim/animator.h"
#include "engine/anim/clip_player.h"
#include "engine/model/model.h"
#include "engine/reflect.h"
#include "engine/render/render.h"

namespace engine {

// Rebuilds the lists only when the engine or its component version has changed, so it is cheap to
// call every frame and from each destruction callback.
void AnimationSystem::refresh_list() {
  const uint64_t version = engine().scene_components_version();
  if (listed_for_ == &engine() && version == listed_version_) return;
  listed_for_ = &engine();
  listed_version_ = version;
  animated_.clear();
  animated_animators_.clear();
  animators_.clear();
  for (Component* c : engine().scene_components()) {
    if (auto* a = dynamic_cast<Animator*>(c)) {
      animated_.push_back(c);
      animated_animators_.push_back(a);
      animators_.push_back(a);
    } else if (dynamic_cast<ClipPlayer*>(c)) {
      animated_.push_back(c);
      // The null keeps both lists the same length and marks the entry as a ClipPlayer, so animate
      // can pick the right call without a dynamic_cast.
      animated_animators_.push_back(nullptr);
    }
  }
}

void AnimationSystem::animate(float dt) {
  refresh_list();
  // Events may add or remove components: the pass goes over the list as it stood.
  snapshot_ = animated_;
  snapshot_animators_ = animated_animators_;
  // Each animator's state is cold by the next frame: while one evaluates, the ones ahead load,
  // one level of pointers per step (the component, its state, what the state points to).
  const size_t n = snapshot_.size();
  for (size_t k = 0; k < n; ++k) {
    // Prefetching a null entry is harmless. The next two steps call through the pointer, so they
    // need the null check.
    if (k + 3 < n) __builtin_prefetch(snapshot_animators_[k + 3]);
    if (k + 2 < n && snapshot_animators_[k + 2]) snapshot_animators_[k + 2]->prefetch_state();
    if (k + 1 < n && snapshot_animators_[k + 1]) snapshot_animators_[k + 1]->prefetch_pose_data();
    Component* c = snapshot_[k];
    // Tested when its turn comes, not when listed: an event sent earlier in this pass could have
    // stopped this component.
    if (!c->running()) continue;
    if (Animator* a = snapshot_animators_[k]) a->evaluate(dt);
    else static_cast<ClipPlayer*>(c)->advance(dt);
  }
}

void AnimationSystem::on_scene_unloading(Scene&) {
  unloading_ = true;
  // Forces a rebuild at the next refresh even if the version number still matches.
  listed_for_ = nullptr;
  animated_.clear();
  animated_animators_.clear();
  animators_.clear();
}

void AnimationSystem::on_scene_loaded(Scene&) { unloading_ = false; }

// While a scene unloads every animator goes with it: nothing to forget (and looking through
// every animator for each of its components would take a time growing with their square).
void AnimationSystem::on_object_destroyed(GameObject& obj) {
  if (unloading_) return;
  refresh_list();
  // The binding is rebuilt at the animator's next pose write; its clocks, parameters and
  // transition carry on unchanged.
  for (Animator* a : animators_)
    if (a->running() && a->animates(obj)) a->forget_targets();
}

void AnimationSystem::on_component_destroyed(Component& gone) {
  if (unloading_) return;
  refresh_list();
  for (Animator* a : animators_)
    if (a->running() && a->animates(gone)) a->forget_targets();
}

void register_animation_loaders(AssetStore& assets) {
  assets.register_loader<Model>(load_model_file);
  assets.register_loader<Mesh>(load_mesh_file);
  assets.register_loader<AnimationClip>(load_clip_file);
  // Loading a controller needs the store itself, so the loader captures it by reference: the store
  // must stay at its address while this loader is registered.
  assets.register_loader<AnimatorController>(
      [&assets](const std::filesystem::path& file) { return load_controller_file(file, assets); });
}

void register_animation_types(TypeRegistry& registry) {
  TypeBuilder<Animator> animator("Animator");
  animator.field("controller", &Animator::controller).field("speed", &Animator::speed);
  // The string_view picks the overload that takes a name rather than a parameter id.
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
  // A repeated call keeps the existing system, so components are not advanced twice per frame.
  if (!engine.system<AnimationSystem>()) engine.add_system(std::make_unique<AnimationSystem>());
}

}  // namespace engine
