// The search options dialog.
#pragma once

#include <cstdint>

namespace app {

// The Path and Mode fields show the values the command line gave.
void showStartValues();
// `again`: back after a stopped search, every field kept.
uint16_t runSearchDialog(bool again = false);

}  // namespace app
