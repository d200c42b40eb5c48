/*
 * Turns each chosen species into its files on disk. The shared files come first, then worker
 * threads take species one at a time; for each, a skeleton, three mesh levels and a page layout
 * are built once, and the page, skins, clips, controller, model and prefab are derived from them.
 * Errors travel back as Status values and end only the species they occur in, while the workers
 * share just a few atomic counters and a lock around the progress callback. The manifest and the
 * contact scene are written after all threads have joined.
 */
#include "generate.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "asset_paths.h"
#include "body_plans.h"
#include "clips.h"
#include "contact_sheet.h"
#include "controller.h"
#include "files.h"
#include "engine/assets.h"
#include "mesh.h"
#include "lector.h"
#include "lookup.h"
#include "model_out.h"
#include "page.h"
#include "page_border.h"
#include "paint.h"
#include "playground.h"
#include "rig.h"
#include "sounds.h"
#include "states.h"
#include "textures.h"

namespace assetgen {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr float kSkinScale = 0.48f;  // skin texture size relative to the page
constexpr int kLookupDivisor = 4;     // lookup map texels per page pixel: one in four each way
constexpr float kLookupMargin = 0.009f;  // clearance of sampled points from lines and paper, page widths

using engine::Error;
using engine::Status;


// The roster's bone paths must all resolve on the generated rig.
Status check_rig(const creatures::Roster& r, const Skeleton& s) {
  for (creatures::Bone b : r.bones) {
    const std::string path = creatures::bone_path(r, b);
    // An empty path counts as missing, as does one the skeleton cannot find.
    if (path.empty() || s.find(path) < 0)
      return Error{"bone " + std::string(creatures::bone_name(b)) + " has no node at \"" + path + "\""};
  }
  return {};
}

json uv_list(const std::array<engine::Vec2, 8>& points) {
  json out = json::array();
  for (const engine::Vec2& p : points) out.push_back({p.x, p.y});
  return out;
}

json page_info(const AssetPaths& p, const PageLayout& l, const std::array<engine::Vec2, 8>& paper) {
  json demos = json::array();
  for (int i = 0; i < 3; ++i) demos.push_back(p.demo(i));
  // The layout counts y downwards and uv counts v upwards, so the drawing's bottom edge gives the
  // lower v. On a page 1000 high, a drawing at y 100 with height 700 spans v from 1 - 800/1000 =
  // 0.2 to 1 - 100/1000 = 0.9.
  const engine::Rect& d = l.drawing;
  return {{"image", p.page()},
          {"model", p.model()},
          {"width", l.width},
          {"height", l.height},
          {"aspect", l.aspect()},
          {"drawing", {d.x, d.y, d.w, d.h}},
          {"drawing_uv", {d.x / l.width, 1 - (d.y + d.h) / l.height, (d.x + d.w) / l.width, 1 - d.y / l.height}},
          {"uv", "u = x / width, v = 1 - y / height (v up, 1 on the top row): u runs from the left page corners to "
                 "the right ones, v from the bottom corners to the top ones"},
          {"demos", demos},
          {"model_scale", l.scale / static_cast<float>(l.width)},
          {"lookup", p.lookup()},
          {"coloring_material", p.coloring_material()},
          {"paper", uv_list(paper)}};
}

// The body material of a model in the AR scene: the coloring shader with the page's lookup
// map and its paper points for the white balance.
json coloring_material(const AssetPaths& p, const std::array<engine::Vec2, 8>& paper) {
  // Packs the eight points two to a row as x, y, x, y, which makes the 16 numbers of a 4x4 matrix.
  // Row 1, for instance, holds points 2 and 3, so a reader must unpack them in the same order.
  json rows = json::array();
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 2; ++k) rows.insert(rows.end(), {paper[r * 2 + k].x, paper[r * 2 + k].y});
  return {{"shader", "coloring"},
          {"textures", {{"_LookupMap", p.lookup()}}},
          {"matrices", {{"_PaperPoints", rows}}},
          {"floats", {{"_WhiteBalance", 1}}}};
}

// The lowest point of the bind pose over every level: the soles of the feet.
float sole_height(const std::vector<MeshLevel>& levels) {
  // Starts at the largest float so that the first vertex replaces it.
  float lowest = std::numeric_limits<float>::max();
  for (const MeshLevel& m : levels)
    for (const Vertex& v : m.vertices) lowest = std::min(lowest, v.pos.y);
  return lowest;
}

// A capsule along the body from the soles to the top of the back, centred over the hips
// where the posing pass stands the creature on the ground. Its lowest point is the soles', so
// the dynamic body rests on the ground there; a short straight part keeps the rounded ends
// clear of the ground while the body turns to a slope.
json body_collider(const Skeleton& s, float sole) {
  const BodyPlan& plan = *s.plan;
  // The body radius is stored relative to the body length, hence the product. With soles at 0 and
  // the back at 2, the radius is 1 and the centre lies at height 1, so the capsule's underside is
  // exactly at the soles.
  const float top = s.hip + plan.body_r * plan.length;
  const float radius = (top - sole) / 2;
  return {{"type", "CapsuleCollider"},
          {"radius", radius},
          {"height", 2 * radius + 0.25f * plan.torso * plan.length},
          {"direction", 2},
          {"center", {0, sole + radius, 0}}};
}

json prefab(const creatures::Species& sp, const AssetPaths& p, const Skeleton& s, float sole) {
  json creature = {{"type", sp.class_name()}};
  // Each sound field becomes a key of the creature component itself, next to "skin" and "eyes",
  // with the path write_sounds() writes to.
  for (const std::string& clip : sp.roster->clips) creature[clip] = p.sound(clip);
  json skins = json::array(), eyes = json::array();
  for (int i = 0; i < kSkinCount; ++i) skins.push_back(p.skin(i));
  for (int i = 0; i < kEyeCount; ++i) eyes.push_back(AssetPaths::eye(i));
  creature["skin"] = skins;
  creature["eyes"] = eyes;
  json levels = json::array();
  // The thresholds fall with the level. A creature filling 0.2 of the screen height is below 0.4
  // but above 0.15 and so shows level 1; the final 0 leaves level 2 without a lower limit.
  const float heights[3] = {0.4f, 0.15f, 0.0f};
  for (int l = 0; l < 3; ++l) levels.push_back({{"screen_height", heights[l]}, {"renderers", {lod_node_name(s.prefix, l)}}});
  return {{"name", sp.class_name()},
          {"tag", "Dino"},
          {"layer", 0},
          {"model", p.model()},
          {"components",
           {{{"type", "Animator"}, {"controller", p.controller()}},
            {{"type", "AudioSource"}},
            {{"type", "LODGroup"}, {"levels", levels}},
            {{"type", "Rigidbody"}, {"mass", 1}, {"freeze_rotation", true}},
            body_collider(s, sole),
            creature}}};
}

// The body that the later steps share. The levels' uvs are projected through this very layout, so
// neither may be replaced without the other.
struct Built {
  Skeleton skeleton;
  std::vector<MeshLevel> levels;
  PageLayout layout;
};

// The layout is fitted to all three levels at once and only then are the uvs projected, since the
// projection needs the finished layout. Sharing one layout lets the same skin and page fit every
// level.
Built build_body(const creatures::Species& sp, const BodyPlan& plan) {
  Built b;
  b.skeleton = build_skeleton(*sp.roster, plan);
  for (const Detail& d : kLodDetail) b.levels.push_back(build_mesh(b.skeleton, d));
  b.layout = fit_page({&b.levels[0], &b.levels[1], &b.levels[2]});
  for (MeshLevel& m : b.levels) project_uvs(m, b.layout, b.skeleton);
  return b;
}

// Every state the controller holds, with its clip.
std::vector<Clip> build_clips(const creatures::Species& sp, const BodyPlan& plan, const Skeleton& s,
                              std::map<std::string, StateInfo>& infos) {
  // The controller may hold states the species' tables do not name; these extras are worked out
  // from the table states and appended, so they get clips as well.
  std::vector<std::string> states = table_states(sp);
  for (const std::string& extra : controller_extra_states(sp, states)) states.push_back(extra);
  const Traits traits = traits_of(sp, plan);
  std::vector<Clip> clips;
  for (const std::string& st : states) {
    const ClipPlan planned = clip_plan(st, traits, state_events(sp, st));
    // Loop flag and duration are taken from the same plan as the clip, which keeps the
    // controller's transitions in step with the animation they time.
    infos[st] = {planned.loop, planned.duration};
    clips.push_back(make_clip(planned, s));
  }
  return clips;
}

Status write_sounds(const creatures::Species& sp, const AssetPaths& p, const fs::path& root, const BodyPlan& plan) {
  // The voice depends on the field, the prefix and the body length. The first failed write ends
  // the species.
  for (const std::string& field : sp.roster->clips) {
    const fs::path file = root / p.sound(field);
    fs::create_directories(file.parent_path());
    if (auto written = write_wav(file, synthesize(field, sp.prefix(), plan.length)); !written) return written;
  }
  return {};
}

// The page is drawn from the finest inputs in the body, level 0 and the shared layout, and all
// images written here come from that one Page, so the lookup map matches the blank and the demos.
Status write_page(const AssetPaths& p, const fs::path& root, const Built& b, uint64_t seed) {
  const Page page = make_page(b.levels[0], b.layout, b.skeleton, seed, scientific_name(p.prefix));
  if (auto written = write_image(root / p.page(), page.blank); !written) return written;
  for (int i = 0; i < 3; ++i)
    if (auto written = write_image(root / p.demo(i), page.demos[i]); !written) return written;
  // On a page 2000 pixels wide, the map is 2000 / 4 = 500 texels wide and the margin is 0.009 *
  // 2000 = 18 page pixels. The size uses integer division, so a remainder is dropped.
  const LookupMap lookup = build_lookup(page, page.layout.width / kLookupDivisor, page.layout.height / kLookupDivisor,
                                        kLookupMargin * page.layout.width);
  if (auto written = write_image(root / p.lookup(), encode_lookup(lookup)); !written) return written;
  // Taken once and given to both the material and the page info, so the two files cannot disagree
  // about where the paper is sampled.
  const std::array<engine::Vec2, 8> paper = paper_points(page);
  if (auto written = write_json(root / p.coloring_material(), coloring_material(p, paper)); !written) return written;
  return write_json(root / p.page_info(), page_info(p, b.layout, paper));
}

Status write_species(const creatures::Species& sp, const fs::path& root, SpeciesReport& report) {
  const BodyPlan* plan = find_plan(sp.class_name());
  if (!plan) return Error{"no body plan"};
  const AssetPaths paths{sp.prefix(), sp.class_name()};
  // The seed comes from the class name alone, so a species gets the same page and skins whichever
  // thread makes it and whichever others are chosen.
  const uint64_t seed = seed_of(sp.class_name().c_str());
  const Built body = build_body(sp, *plan);
  // Checked before the first write, so a rig that does not match the roster leaves no files for
  // this species.
  if (auto rig = check_rig(*sp.roster, body.skeleton); !rig) return rig;
  for (int l = 0; l < 3; ++l) report.triangles[l] = body.levels[l].triangle_count();

  if (auto page = write_page(paths, root, body, seed); !page) return page;
  // The part map depends only on the mesh and the layout, so one rasterisation serves every skin.
  const PartMap skin_parts = rasterize_parts(body.levels[0], body.layout, kSkinScale);
  std::vector<Image> skins;
  for (int i = 0; i < kSkinCount; ++i) {
    skins.push_back(make_skin(skin_parts, *plan, i, seed));
    if (auto written = write_image(root / paths.skin(i), skins.back()); !written) return written;
  }

  // Filled by build_clips() and read by build_controller(), so the clips must be built first.
  std::map<std::string, StateInfo> infos;
  const std::vector<Clip> clips = build_clips(sp, *plan, body.skeleton, infos);
  report.states = infos.size();
  if (auto written = write_json(root / paths.controller(), build_controller(sp, infos, paths.model())); !written)
    return written;

  // The model carries the first skin and the first eye; the prefab lists the paths of all of them.
  const engine::ModelData model = build_model(body.skeleton, body.levels, clips, skins[0], make_eye(0));
  // Validated before writing, so an invalid model does not reach the disk.
  if (auto valid = model.validate(); !valid) return Error{"model: " + valid.error()};
  fs::create_directories((root / paths.model()).parent_path());
  if (auto written = engine::write_gltf(model, root / paths.model()); !written) return written;

  if (auto sounds = write_sounds(sp, paths, root, *plan); !sounds) return sounds;
  report.sounds = sp.roster->clips.size();
  // Comes last, so a run writes the prefab only once the species' model, controller, skins and
  // sounds are in place.
  return write_json(root / paths.prefab(), prefab(sp, paths, body.skeleton, sole_height(body.levels)));
}

}  // namespace

SpeciesResult generate_species(const creatures::Species& sp, const fs::path& root) {
  const auto start = std::chrono::steady_clock::now();
  SpeciesReport report;
  report.class_name = sp.class_name();
  if (auto written = write_species(sp, root, report); !written) return Error{sp.class_name() + ": " + written.error()};
  report.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return report;
}

// The prefabs name these eye paths, which belong to no single species; generate_all() therefore
// writes them once, before the workers start.
Status generate_shared(const fs::path& root) {
  for (int i = 0; i < kEyeCount; ++i)
    if (auto written = write_image(root / AssetPaths::eye(i), make_eye(i)); !written) return written;
  return write_playground(root);
}

Status generate_all(const fs::path& root, const std::vector<std::string>& only, int jobs,
                    const std::function<void(const SpeciesResult&, size_t, size_t)>& progress) {
  // Follows the order of all_species(), not of the request, and a name given twice still yields
  // one entry. An empty request selects everything.
  std::vector<const creatures::Species*> todo;
  for (const creatures::Species* s : creatures::all_species())
    if (only.empty() || std::find(only.begin(), only.end(), s->class_name()) != only.end()) todo.push_back(s);
  // One unknown name stops the whole run before anything is written. The error goes to the
  // progress callback as well as to the caller.
  for (const std::string& name : only)
    if (!creatures::find_species(name)) {
      Error unknown{name + ": no such creature class"};
      progress(unknown, 0, only.size());
      return unknown;
    }
  if (auto shared = generate_shared(root); !shared) {
    progress(Error{shared.error()}, 0, todo.size());
    return shared;
  }
  std::atomic<size_t> next{0}, done{0}, failed{0};
  std::mutex report_lock;
  auto worker = [&] {
    // The atomic increment hands each index to exactly one worker. A worker ends when its index
    // passes the end, so surplus threads simply find nothing to do.
    for (size_t i = next++; i < todo.size(); i = next++) {
      const SpeciesResult r = generate_species(*todo[i], root);
      if (!r) ++failed;
      // The lock covers both the count and the callback, so progress sees 1, 2, 3 in order and is
      // not entered by two threads at once.
      std::lock_guard<std::mutex> lock(report_lock);
      progress(r, ++done, todo.size());
    }
  };
  std::vector<std::thread> threads;
  // A job count of zero or less still gives one worker.
  for (int t = 0; t < std::max(1, jobs); ++t) threads.emplace_back(worker);
  // After the joins the failure count is final, which the checks below rely on.
  for (std::thread& t : threads) t.join();

  // Built from the chosen list rather than from finished results, so its order does not depend on
  // thread timing.
  json manifest = {{"species", json::array()}, {"eyes", json::array()}};
  for (int i = 0; i < kEyeCount; ++i) manifest["eyes"].push_back(AssetPaths::eye(i));
  for (const creatures::Species* s : todo) {
    const AssetPaths p{s->prefix(), s->class_name()};
    manifest["species"].push_back({{"class", s->class_name()}, {"prefix", s->prefix()}, {"prefab", p.prefab()},
                                   {"model", p.model()}, {"controller", p.controller()}, {"page", p.page_info()}});
  }
  // The AR scene's pages: every species of the full set, once all of them are written.
  if (failed == 0 && only.empty()) {
    std::vector<AssetPaths> all;
    for (const creatures::Species* s : todo) all.push_back({s->prefix(), s->class_name()});
    if (auto written = write_lector_pages(root, all); !written) {
      progress(Error{written.error()}, todo.size(), todo.size());
      return written;
    }
  }
  if (auto written = write_json(root / kContactScene, contact_scene()); !written) return written;
  if (auto written = write_json(root / "manifest.json", manifest); !written) return written;
  // Reported only now, so that one failed species does not keep the manifest and the other
  // species' files from being written.
  if (failed > 0) return Error{std::to_string(failed.load()) + " of " + std::to_string(todo.size()) + " species failed"};
  return {};
}

}  // namespace assetgen
