// Content names of DeathType, for every class with a DeathType field (one
// definition for all).
#pragma once

#include "engine/reflect/class_builder.h"
#include "game/state/death_type.h"

LC_ENUM_NAMES(game::DeathType, {"Animation", 0}, {"Ragdoll", 1})
