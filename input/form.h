// Dialog field display.
#pragma once

#include <cstdint>

namespace wm {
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

void drawFieldLabel(wm::Window& window, const FieldSpec& spec);
void drawFieldValue(wm::Window& window, const FieldSpec& spec, const char* text, uint8_t attribute);
void clearFieldValue(wm::Window& window, const FieldSpec& spec);

// Module start and end of the form fields and message box.
void formModuleInit();
void formModuleFini();

}  // namespace input
