// The editor's own colours and snow-checking switch (kvconf.cfg).
#pragma once

#include <cstdint>

// The colour screen's chooser: the eight backgrounds without blink by sixteen
// foregrounds. Changes *word only on Enter; returns an edit result code, or 0
// when its window could not be opened.
std::uint16_t color_cfg_pick(const char* title, std::uint16_t* word);

// color_config_edit() itself is declared with the other screens (kvconf/screens.h).
