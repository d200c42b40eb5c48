#include "viewer/species_table.h"

#include <array>

namespace viewer {
namespace {

// Slot indexes follow the declaration order of camera_cs's species references:
// arge, pachy, igua, styra, kent, bary, carn, quet, galli, proto, dimo, oura, troo.
enum Slot { Arge, Pachy, Igua, Styra, Kent, Bary, Carn, Quet, Galli, Proto, Dimo, Oura, Troo };

constexpr std::array<ViewerSpecies, 13> kSpecies{{
    // model    component   fullname               yadd  distance  slot
    {"Pachy", "pachy_cs", "Pachycephalosaurus",  10,   15,       Pachy},
    {"Arge",  "arge_cs",  "Argentinosaurus",     20,   45,       Arge},
    {"Igua",  "igua_cs",  "Iguanodon",           10,   20,       Igua},
    {"Styra", "styra_cs", "Styracosaurus",       10,   15,       Styra},
    {"Kent",  "kent_cs",  "Kentrosaurus",        8,    15,       Kent},
    {"Bary",  "bary_cs",  "Baryonyx",            15,   30,       Bary},
    {"Carn",  "carn_cs",  "Carnotaurus",         15,   30,       Carn},
    {"Quet",  "quet_cs",  "Quetzalcoatlus",      15,   30,       Quet},
    {"Galli", "galli_cs", "Gallimimus",          7,    10,       Galli},
    {"Proto", "proto_cs", "Protoceratops",       5,    10,       Proto},
    {"Dimo",  "dimo_cs",  "Dimorphodon",         2,    5,        Dimo},
    {"Oura",  "oura_cs",  "Ouranosaurus",        10,   20,       Oura},
    {"Troo",  "troo_cs",  "Troodon",             7,    10,       Troo},
}};

}  // namespace

const ViewerSpecies* find_viewer_species(std::string_view model_name) {
  for (const auto& row : kSpecies)
    if (row.model == model_name) return &row;
  return nullptr;
}

std::span<const ViewerSpecies> viewer_species() { return kSpecies; }

}  // namespace viewer
