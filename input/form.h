// Dialog field display.
#pragma once

#include <cstdint>

namespace window {
class Window;
}

namespace input {

struct FieldSpec {
    uint16_t labelCol;
    uint16_t labelRow;
    char label[80];
    uint16_t valueCol;
    uint16_t valueRow;
    uint16_t maxLength;
    uint16_t displayWidth;
};

void drawFieldLabel(window::Window& window, const FieldSpec& spec);
void drawFieldValue(window::Window& window, const FieldSpec& spec, const char* text, uint8_t attribute);
// Part of the form's service; the programs themselves do not call it.
void clearFieldValue(window::Window& window, const FieldSpec& spec);

}  // namespace input
