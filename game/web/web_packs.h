// The page's question packs: the theme packs carried in the program and the
// .zip files the carer imported, which the page writes into the program's
// file system before the game starts and whenever one is imported. The page
// lists them (tallowen_packs_json) and says which play; every new game draws
// from those.
#pragma once

#include "content/levels.h"
#include "settings/settings.h"

namespace tallowen {

// The packs the page chose and whether the built-in questions join them,
// written into `settings`.
void read_page_packs(Settings& settings);

// Gives `levels` the bank of the packs `settings` names; with none playing
// the built-in bank stays as it is, untouched.
void use_page_bank(LevelContract& levels, const Settings& settings);

}  // namespace tallowen
