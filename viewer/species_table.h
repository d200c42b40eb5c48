// The species the viewer knows by name: which creature class a model belongs to, its title
// on the panel, and where the camera sits relative to it.
#pragma once

#include <span>
#include <string_view>

namespace viewer {

struct ViewerSpecies {
  std::string_view model;      // name of the creature object's first child
  std::string_view component;  // creature class fetched from the creature object
  std::string_view fullname;   // panel title
  float yadd;                  // camera height above the pivot, in units of the creature's scale
  float distance;              // camera distance behind the pivot at zoom 0, same units
  int slot;                    // index of the camera's species slot (declaration order)
};

// Exact, case-sensitive lookup by model name; nullptr for a species without a row.
const ViewerSpecies* find_viewer_species(std::string_view model_name);
std::span<const ViewerSpecies> viewer_species();

}  // namespace viewer
