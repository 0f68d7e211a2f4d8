// tvseek: find only.
#include "app/app.h"

namespace app {

namespace {

const FieldRole fields[] = {FieldRole::find, FieldRole::path, FieldRole::mode};

}  // namespace

// Without hasReplacement the review offers no key for all the rest and the dialog clears no
// replacement text. Since tracksReviewShown is false, finishAndExit does not reach bannerNoReview,
// which holds the same place as bannerOtherwise anyway.
extern const Program tvseekProgram = {
    .name = "tvseek",
    .usageLine = "   tvseek  -searchOptions  searchPath",
    .banner = " Tovik Finder Ver 1.0",
    .dialogTitle = " Tovik Finder ",
    .dialogHeight = 7,
    .fixedColours = false,
    .fieldRoles = fields,
    .fieldCount = 3,
    .firstFieldRow = 2,
    .messageRow = 11,
    .reviewPrompt = "View it? ~Y/~N,   ~E~s~c to Quit All",
    .hasReplacement = false,
    .modeEscQuitsAtOnce = true,
    .modeValueHighlighted = false,
    .tracksReviewShown = false,
    .bannerNoTempFiles = {10, 10},
    .bannerAfterYes = {1, 1},
    .bannerNoReview = {10, 10},
    .bannerOtherwise = {10, 10},
};

}  // namespace app
