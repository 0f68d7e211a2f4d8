// The search options dialog: the fields edited one by one, forward and back.
#include "app/search_dialog.h"

#include <cstring>

#include "app/app.h"
#include "app/command_line.h"
#include "base/screen.h"
#include "input/field_editor.h"
#include "input/form.h"
#include "input/keyboard.h"
#include "input/prompt.h"
#include "tools/option_letters.h"
#include "window/window.h"

using base::attrHighlight;
using input::FieldSpec;
using input::editField;
using input::keyCtrlE;
using input::keyEsc;
using input::keyShiftTab;
using input::keyUp;
using input::lowerAscii;
using input::messageBox;

namespace app {

namespace {

// What the Mode field takes: each option letter in either case, and blanks.
constexpr char modeSet[] = {option::capital(option::subdirectories),
                            option::subdirectories,
                            option::capital(option::wholeWord),
                            option::wholeWord,
                            ' ',
                            option::capital(option::ignoreCase),
                            option::ignoreCase,
                            '\0'};

// A dialog field: where it stands, what it accepts, which buffer it edits.
struct DialogField {
    FieldSpec spec;
    const char* allowedSet;
    char* buffer;
};

const char* const modeHint = "( ~word, ~ignore case, sub~dirs )";
constexpr uint16_t modeHintColumn = 16;

// Places one field on its window row and ties it to its buffer in state, so edits land there and
// no copy has to be written back. Each label is six characters from column 3, which is why the
// value starts at column 9.
DialogField makeField(FieldRole role, uint16_t row) {
    DialogField field{};
    field.spec.labelCol = 3;
    field.spec.labelRow = row;
    field.spec.valueCol = 9;
    field.spec.valueRow = row;
    field.allowedSet = "all";
    const char* label = "";
    switch (role) {
    case FieldRole::find:
        label = "Find: ";
        field.spec.maxLength = field.spec.displayWidth = 59;
        field.buffer = state.searchText;
        break;
    case FieldRole::put:
        label = "Put : ";
        field.spec.maxLength = field.spec.displayWidth = 59;
        field.buffer = state.replaceText;
        break;
    case FieldRole::path:
        label = "Path: ";
        // Length and width are separate here, unlike the other fields: 70 columns from column 9
        // end at column 78, inside the 80-column dialog window.
        field.spec.maxLength = pathFieldLength;
        field.spec.displayWidth = 70;
        field.buffer = state.pathSpec;
        break;
    case FieldRole::mode:
        label = "Mode: ";
        field.spec.maxLength = field.spec.displayWidth = 3;
        field.allowedSet = modeSet;
        field.buffer = state.optionText;
        break;
    }
    std::strcpy(field.spec.label, label);
    return field;
}

bool isBackKey(int16_t key) { return key == keyCtrlE || key == keyShiftTab || key == keyUp; }

void showValue(const DialogField& field) {
    drawFieldValue(*state.dialogWindow, field.spec, field.buffer, attrHighlight());
}

// The Path field is not left forward while empty.
int16_t editPath(const DialogField& path, const DialogField& mode) {
    Window& window = *state.dialogWindow;
    for (;;) {
        int16_t key = editField(window, path.buffer, path.spec.valueCol, path.spec.valueRow, path.allowedSet,
                                path.spec.displayWidth, path.spec.maxLength);
        // Esc and the back keys get through with an empty path, so the user can still quit or
        // return to an earlier field; any other key edits the field again after the message.
        if (path.buffer[0] == 0 && key != keyEsc && !isBackKey(key)) {
            messageBox("Need a Path", 0, 0);
            drawFieldLabel(window, mode.spec);
            continue;
        }
        return key;
    }
}

// The current program's fields over the app buffers, in their order.
struct FieldTable {
    // Room for four, so a program's fieldCount must not exceed 4; entries past count stay zeroed.
    DialogField fields[4];
    uint16_t count;
    FieldTable() : fields{}, count(program->fieldCount) {
        for (uint16_t i = 0; i < count; ++i)
            fields[i] = makeField(program->fieldRoles[i], static_cast<uint16_t>(program->firstFieldRow + 2 * i));
    }
    // Every program has a Path field, and the Mode field last.
    const DialogField& of(FieldRole role) const {
        // The search stops at the last entry without testing it, so a role the program lacks
        // yields that last field instead of running off the table.
        uint16_t i = 0;
        while (i + 1 < count && program->fieldRoles[i] != role) ++i;
        return fields[i];
    }
};

}  // namespace

void showStartValues() {
    FieldTable table;
    drawFieldValue(*state.dialogWindow, table.of(FieldRole::path).spec, state.pathSpec, attrHighlight());
    drawFieldValue(*state.dialogWindow, table.of(FieldRole::mode).spec, state.optionText, attrHighlight());
}

// Walks the fields as a small state machine and returns 1 when a search should start, 0 when the
// run should end. The entered values are left in state, where programEntry reads them.
uint16_t runSearchDialog(bool again) {
    Window& window = *state.dialogWindow;
    Screen screen;
    FieldTable table;
    const DialogField* fields = table.fields;
    uint16_t count = table.count;
    const DialogField& modeField = table.of(FieldRole::mode);

    window.showTitle(program->dialogTitle);
    window.putCentred(" Esc to quit ", window.height);
    // Only Find and Put start empty; path and options keep what the command line and programEntry
    // put there.
    if (!again) {
        clearText(state.searchText);
        if (program->hasReplacement) clearText(state.replaceText);
    }
    for (uint16_t i = 0; i < count; ++i) drawFieldLabel(window, fields[i].spec);
    screen.restoreCursor();

    // Fields are states 1..count; 0 is the end.
    uint16_t current = 1;
    int16_t key = 0;
    while (current != 0) {
        const DialogField& field = fields[current - 1];
        FieldRole role = program->fieldRoles[current - 1];
        if (role == FieldRole::mode) window.putHotText(modeHintColumn, field.spec.valueRow, modeHint);
        if (current != 1) screen.restoreCursor();

        if (role == FieldRole::path)
            key = editPath(field, modeField);
        else
            key = editField(window, field.buffer, field.spec.valueCol, field.spec.valueRow, field.allowedSet,
                            field.spec.displayWidth, field.spec.maxLength);

        if (role == FieldRole::mode) {
            // With modeEscQuitsAtOnce unset, Esc still folds and redraws the value first, then
            // ends the loop and returns 0 further down.
            if (key == keyEsc && program->modeEscQuitsAtOnce) return 0;
            // modeSet lets capitals in, so they are folded here before the value is shown and
            // used.
            lowerAscii(state.optionText);
        } else {
            screen.hideCursor();
        }
        showValue(field);

        if (key == keyEsc) {
            if (role != FieldRole::mode) return 0;
            current = 0;
        } else if (isBackKey(key)) {
            // Back from the first field wraps to the last: with four fields, 1 goes to 4, and 4
            // goes to 3.
            current = current == 1 ? count : static_cast<uint16_t>(current - 1);
        } else {
            current = current == count ? 0 : static_cast<uint16_t>(current + 1);
        }
    }

    screen.hideCursor();
    // key still holds the key that left the last field, so this tells Esc in Mode from a normal
    // finish.
    if (key == keyEsc) return 0;
    // Find may be passed while empty, unlike Path, so the check comes here; an empty search text
    // ends the run as Esc does.
    if (state.searchText[0] == 0) return 0;
    drawFieldValue(window, modeField.spec, state.optionText,
                   program->modeValueHighlighted ? attrHighlight() : 0);
    return 1;
}

}  // namespace app
