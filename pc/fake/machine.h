// The state of the in-memory PC, shared by the fake's source files.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pc/codec/key_decoder.h"
#include "pc/fake/fake.h"

namespace pc::fake {

struct Script {
    int result = 0;
    std::function<void(const RecordedCommand&)> effect;
    uint32_t runTime = 0;  // hundredths, for a stoppable run
};

struct Machine {
    uint8_t mode = 3;
    uint8_t columns = 80;
    uint16_t fontDx = 24;
    std::vector<uint16_t> video;  // empty until the first videoMemory call
    uint16_t videoColumns = 0;
    uint16_t videoRows = 0;
    uint16_t cursorShape = 0x0607;
    uint8_t cursorRow = 0;
    uint8_t cursorColumn = 0;
    int cursorShapeSets = 0;
    int cursorPositionSets = 0;
    int videoModeQueries = 0;

    std::deque<Keystroke> keys;
    uint8_t shiftFlags = 0x80;
    bool scanPending = false;  // readCharNoEcho owes the scan code of a key without a character
    uint8_t pendingScan = 0;
    std::function<void()> onKeyRead;
    std::function<void()> onIdle;
    std::unique_ptr<codec::KeyDecoder> decoder;
    uint64_t decoderMs = 0;  // the decoder's own time never runs backwards

    uint32_t clock = 0;
    uint32_t readsWithoutIdle = 0;

    std::map<uint16_t, uint8_t> ports;
    std::vector<PortWrite> portWrites;

    std::set<std::string> programs;
    std::map<std::string, Script> scripts;
    std::vector<RecordedCommand> commands;
    std::vector<std::string> deletedFiles;
    std::map<std::string, std::string> environment;

    std::string console;
    std::vector<ConsoleWrite> consoleWrites;
    std::string errorOutput;
    std::string laterReports;
    std::string tempFolder;
    void (*exitHook)() = nullptr;
    bool exitHookRan = false;
    std::string programName;
};

Machine& machine();

}  // namespace pc::fake
