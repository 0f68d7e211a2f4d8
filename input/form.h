// Dialog field display.
#pragma once

#include <cstdint>

class Window;

struct FieldSpec {
    uint16_t labelCol;
    uint16_t labelRow;
    char label[80];
    uint16_t valueCol;
    uint16_t valueRow;
    uint16_t maxLength;
    uint16_t displayWidth;
};

void drawFieldLabel(Window& window, const FieldSpec& spec);
void drawFieldValue(Window& window, const FieldSpec& spec, const char* text, uint8_t attribute);
void clearFieldValue(Window& window, const FieldSpec& spec);

// Module start and end of the form fields and message box.
void formModuleInit();
void formModuleFini();
