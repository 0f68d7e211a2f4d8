// tvrepl: find and replace.
#include "app/app.h"

namespace app {

namespace {

// Mode must stay last: FieldTable::of falls back to the last entry, and going forward from it ends
// the dialog.
const FieldRole fields[] = {FieldRole::find, FieldRole::put, FieldRole::path, FieldRole::mode};

}  // namespace

// Four fields from row 2 fill rows 2, 4, 6 and 8 of the nine-row dialog; fieldCount must equal the
// length of the array above.
extern const Program tvreplProgram = {
    .name = "tvrepl",
    .usageLine = "   tvrepl  -searchOptions  searchPath",
    .banner = "Tovik Find and Replace Ver 1.0",
    .dialogTitle = " Tovik Find and Replace ",
    .dialogHeight = 9,
    .fixedColours = true,
    .fieldRoles = fields,
    .fieldCount = 4,
    .firstFieldRow = 2,
    .messageRow = 13,
    .reviewPrompt = "Edit it? ~Y/~N,   ~E~s~c to Quit All",
    .hasReplacement = true,
    .modeEscQuitsAtOnce = false,
    .modeValueHighlighted = true,
    .tracksReviewShown = true,
    .bannerNoTempFiles = {7, 12},
    .bannerAfterYes = {1, 1},
    .bannerNoReview = {7, 12},
    .bannerOtherwise = {7, 10},
};

}  // namespace app
