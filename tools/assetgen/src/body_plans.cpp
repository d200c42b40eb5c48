/*
 * Holds the body proportions of the species as a constant table and finds a row by its class name.
 * The rows are filled by position, so each value has to stand in the order of BodyPlan's fields;
 * two swapped fractions would still compile and only bend the model. Sizes come from multiplying a
 * fraction by the row's length: rap_cs, 12 long with a hip of .30, has its hips 3.6 units up. The
 * table lives as long as the program, so a pointer to a row can be kept without owning it.
 */
#include "body_plans.h"

#include <array>

namespace assetgen {

namespace {

// One-letter stances keep the table columns narrow. The stance also decides which limb columns are
// filled: bipeds have 0 for front, quadrupeds have 0 for arm, and flyers fill both.
constexpr Stance B = Stance::Biped;
constexpr Stance Q = Stance::Quadruped;
constexpr Stance F = Stance::Flyer;

// One row per species. Proportions are fractions of `length`.
constexpr std::array kPlans = {
    // class      stance len  hip  torso neck  nAng head tail  bodyR neckR headR tailR legR front arm  features hue
    BodyPlan{"anky_cs", Q, 28, .16f, .36f, .06f, 5, .09f, .42f, .12f, .05f, .045f, .05f, .05f, .92f, 0, kArmour | kClub, .09f},
    BodyPlan{"arge_cs", Q, 90, .20f, .22f, .40f, 40, .04f, .34f, .07f, .028f, .018f, .04f, .035f, 1.0f, 0, kNone, .30f},
    BodyPlan{"bary_cs", B, 36, .28f, .26f, .12f, 20, .15f, .44f, .08f, .04f, .035f, .05f, .04f, 0, .08f, kLongSnout | kCrest, .55f},
    BodyPlan{"brach_cs", Q, 80, .22f, .22f, .38f, 62, .04f, .30f, .065f, .028f, .02f, .035f, .035f, 1.18f, 0, kCrest, .36f},
    BodyPlan{"carn_cs", B, 32, .30f, .26f, .09f, 20, .11f, .48f, .085f, .05f, .05f, .055f, .045f, 0, .035f, kBrowHorns, .02f},
    BodyPlan{"comp_cs", B, 5, .28f, .22f, .13f, 35, .09f, .50f, .065f, .03f, .035f, .035f, .028f, 0, .08f, kNone, .20f},
    BodyPlan{"dilo_cs", B, 26, .28f, .24f, .13f, 30, .10f, .46f, .07f, .035f, .04f, .045f, .035f, 0, .08f, kDoubleCrest, .12f},
    BodyPlan{"dime_cs", Q, 14, .13f, .34f, .06f, 10, .12f, .46f, .08f, .04f, .045f, .045f, .035f, .95f, 0, kSail, .05f},
    BodyPlan{"dimo_cs", F, 5, .14f, .22f, .10f, 40, .20f, .40f, .06f, .03f, .05f, .02f, .02f, 1.1f, .55f, kNone, .62f},
    BodyPlan{"galli_cs", B, 22, .36f, .22f, .22f, 55, .06f, .42f, .07f, .025f, .028f, .04f, .03f, 0, .08f, kBeak, .15f},
    BodyPlan{"igua_cs", Q, 36, .28f, .30f, .12f, 25, .10f, .44f, .09f, .045f, .042f, .055f, .045f, .85f, 0, kThumbSpike, .26f},
    BodyPlan{"kent_cs", Q, 18, .25f, .32f, .10f, 10, .08f, .46f, .10f, .045f, .035f, .06f, .045f, .75f, 0, kPlates | kTailSpikes | kShoulderSpikes, .18f},
    BodyPlan{"oura_cs", Q, 30, .28f, .30f, .12f, 25, .10f, .44f, .085f, .04f, .04f, .05f, .04f, .85f, 0, kLowSail, .08f},
    BodyPlan{"ovi_cs", B, 9, .30f, .26f, .15f, 45, .08f, .40f, .08f, .035f, .045f, .04f, .03f, 0, .12f, kCrest | kBeak, .70f},
    BodyPlan{"pachy_cs", B, 17, .32f, .28f, .10f, 30, .10f, .42f, .09f, .045f, .055f, .05f, .045f, 0, .06f, kDome, .45f},
    BodyPlan{"para_cs", Q, 34, .28f, .30f, .12f, 30, .10f, .44f, .09f, .045f, .042f, .055f, .045f, .85f, 0, kTubeCrest, .58f},
    BodyPlan{"proto_cs", Q, 9, .22f, .36f, .07f, 15, .17f, .36f, .10f, .05f, .05f, .055f, .045f, .85f, 0, kFrill | kBeak | kCheekHorns, .10f},
    BodyPlan{"ptera_cs", F, 8, .15f, .26f, .14f, 35, .28f, 0, .075f, .028f, .04f, .02f, .022f, 1.1f, .62f, kHeadCrest, .50f},
    BodyPlan{"quet_cs", F, 14, .20f, .22f, .30f, 50, .26f, 0, .065f, .028f, .035f, .02f, .022f, 1.2f, .68f, kNone, .00f},
    BodyPlan{"rap_cs", B, 12, .30f, .22f, .12f, 35, .10f, .50f, .065f, .03f, .035f, .04f, .03f, 0, .10f, kSickleClaw, .33f},
    BodyPlan{"rex_cs", B, 44, .30f, .26f, .08f, 20, .13f, .45f, .095f, .06f, .06f, .06f, .05f, 0, .035f, kNone, .07f},
    BodyPlan{"spino_cs", B, 52, .25f, .26f, .12f, 25, .14f, .44f, .075f, .04f, .035f, .045f, .04f, 0, .07f, kSail | kLongSnout, .52f},
    BodyPlan{"steg_cs", Q, 34, .25f, .34f, .09f, 5, .07f, .46f, .12f, .04f, .03f, .06f, .05f, .65f, 0, kPlates | kTailSpikes, .24f},
    BodyPlan{"styra_cs", Q, 20, .24f, .36f, .06f, 10, .18f, .32f, .12f, .06f, .055f, .06f, .055f, .85f, 0, kNoseHorn | kFrill | kFrillSpikes, .04f},
    BodyPlan{"tric_cs", Q, 32, .24f, .38f, .06f, 10, .20f, .30f, .13f, .06f, .06f, .065f, .06f, .85f, 0, kNoseHorn | kBrowHorns | kFrill | kBeak, .40f},
    BodyPlan{"troo_cs", B, 9, .33f, .22f, .13f, 40, .09f, .50f, .06f, .028f, .035f, .035f, .025f, 0, .10f, kBigEyes, .80f},
};

}  // namespace

// Compares the whole name, case included, row by row: "rex_cs" is found, "Rex_cs" is not. With a
// table this short a linear search is enough.
const BodyPlan* find_plan(std::string_view class_name) {
  // The loop variable must stay a reference. With a copy, the address returned below would point
  // at a local that is gone after the return.
  for (const BodyPlan& p : kPlans)
    if (p.class_name == class_name) return &p;
  // Test for this before using the result, as a plan is needed to build any pose.
  return nullptr;
}

}  // namespace assetgen
