#pragma once
#include "tracking/targets.h"
