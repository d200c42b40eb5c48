/*
 * Publishes the camera's members by name in the engine's type registry, so that code holding only
 * a component can look them up as text. Everything is read-only except target, which a scene may
 * fill in with its own list of creatures. The other values are state the camera works out or the
 * panel changes, and write_field returns false for them.
 */
#include "engine/reflect.h"
#include "viewer/camera.h"

namespace viewer {

void camera_cs::register_type(engine::TypeRegistry& registry) {
  // The names are the keys that lookups use, so renaming one breaks its readers at run time, not
  // at compile time. A new entry must come before add(registry), which ends the chain.
  engine::TypeBuilder<camera_cs>("camera_cs")
      .read_only("arge", &camera_cs::arge)
      .read_only("pachy", &camera_cs::pachy)
      .read_only("igua", &camera_cs::igua)
      .read_only("styra", &camera_cs::styra)
      .read_only("kent", &camera_cs::kent)
      .read_only("bary", &camera_cs::bary)
      .read_only("carn", &camera_cs::carn)
      .read_only("quet", &camera_cs::quet)
      .read_only("galli", &camera_cs::galli)
      .read_only("proto", &camera_cs::proto)
      .read_only("dimo", &camera_cs::dimo)
      .read_only("oura", &camera_cs::oura)
      .read_only("troo", &camera_cs::troo)
      .read_only("cammode", &camera_cs::cammode)
      .read_only("wireframe", &camera_cs::wireframe)
      .read_only("gui", &camera_cs::gui)
      .read_only("yadd", &camera_cs::yadd)
      .read_only("distance", &camera_cs::distance)
      .read_only("zoom", &camera_cs::zoom)
      .read_only("x", &camera_cs::x)
      .read_only("y", &camera_cs::y)
      .read_only("distanceVector", &camera_cs::distanceVector)
      .read_only("timer", &camera_cs::timer)
      .read_only("frame", &camera_cs::frame)
      .read_only("fps", &camera_cs::fps)
      .field("target", &camera_cs::target)
      .read_only("fullname", &camera_cs::fullname)
      .read_only("infos", &camera_cs::infos)
      .read_only("lod", &camera_cs::lod)
      .read_only("body", &camera_cs::body)
      .read_only("eyes", &camera_cs::eyes)
      .read_only("dino", &camera_cs::dino)
      .read_only("scale", &camera_cs::scale)
      .read_only("load", &camera_cs::load)
      .read_only("AI", &camera_cs::AI)
      .add(registry);
}

void register_viewer_types() { camera_cs::register_type(engine::TypeRegistry::global()); }

}  // namespace viewer
