#include "input/form.h"

#include "input/keyboard.h"
#include "window/window.h"

namespace input {

namespace {

// The size of the work area the shown part of a value is copied into.
constexpr uint16_t workSize = textBufferSize;

}  // namespace

void drawFieldLabel(window::Window& window, const FieldSpec& spec) {
    // The label array is fixed at 80 bytes; never read past it.
    char label[sizeof spec.label];
    uint16_t n = 0;
    while (n < sizeof label - 1 && spec.label[n] != 0) {
        label[n] = spec.label[n];
        ++n;
    }
    label[n] = 0;
    window.putString(spec.labelCol, spec.labelRow, 0, label);
}

void drawFieldValue(window::Window& window, const FieldSpec& spec, const char* text, uint8_t attribute) {
    char shown[workSize];
    uint16_t width = spec.displayWidth < workSize - 1 ? spec.displayWidth : workSize - 1;
    uint16_t n = 0;
    while (n < width && text[n] != 0) {
        shown[n] = text[n];
        ++n;
    }
    shown[n] = 0;
    window.putString(spec.valueCol, spec.valueRow, attribute, shown);
}

void clearFieldValue(window::Window& window, const FieldSpec& spec) {
    for (uint16_t i = 0; i < spec.displayWidth; ++i) {
        window.putString(static_cast<uint16_t>(spec.valueCol + i), spec.valueRow, 0, " ");
    }
    window.moveCursor(spec.valueCol, spec.valueRow);
}

// The form fields and the message box keep no module state.
}  // namespace input
