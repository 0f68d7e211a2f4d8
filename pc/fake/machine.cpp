// Video, keyboard, clock and ports of the in-memory PC.
#include "pc/fake/machine.h"

#include "posix/temp_folder.h"

namespace pc::fake {

namespace {

// The low byte is the character, 20h for a space, and the high byte is the attribute, 07h.
constexpr uint16_t blankCell = 0x0720;
constexpr uint8_t insScanCode = 0x52;
// A program that spins on the clock without ever idling still sees time pass.
constexpr uint32_t readsPerTick = 10000;

// Sizes and blanks the page on first use, by cell readers as well as videoMemory. The size then
// holds until reset: a later setVideoMode or setFontInfo changes what the queries answer, not the
// page.
void ensureVideo() {
    Machine& m = machine();
    if (!m.video.empty()) return;
    m.videoColumns = m.columns;
    // The low byte of DX holds rows - 1, so 24 gives 25 rows and 49 gives 50. A zero DX, an
    // adapter without the service, also gives 25.
    m.videoRows = m.fontDx == 0 ? 25 : static_cast<uint16_t>((m.fontDx & 0xFF) + 1);
    m.video.assign(static_cast<size_t>(m.videoColumns) * m.videoRows, blankCell);
    if (m.video.empty()) m.video.assign(1, blankCell);  // a page of 0 columns still has an address
}

}  // namespace

// The one state behind both the test controls and the services. reset assigns into it, so a
// reference to it stays valid.
Machine& machine() {
    static Machine state;
    return state;
}

void reset() {
    Machine& m = machine();
    // The temporary folder is real and on disk, so replacing the state below would not remove it.
    posix::removeTempFolder();
    // The member initialisers are the fresh machine. The page becomes empty, so the next use sizes
    // it again; a pointer taken from videoMemory before this must not be used.
    m = Machine{};
}

// ---- video -------------------------------------------------------------------

void setVideoMode(uint8_t mode, uint8_t columns) {
    machine().mode = mode;
    machine().columns = columns;
}

void setFontInfo(uint16_t dx) { machine().fontDx = dx; }

uint16_t cellAt(uint16_t column, uint16_t row) {
    ensureVideo();
    Machine& m = machine();
    // Outside the page the answer is 0, which differs from a blank cell (0720h).
    if (column < 1 || column > m.videoColumns || row < 1 || row > m.videoRows) return 0;
    // On 80 columns, column 3 of row 2 is index 1 * 80 + 2 = 82.
    return m.video[static_cast<size_t>(row - 1) * m.videoColumns + (column - 1)];
}

uint8_t charAt(uint16_t column, uint16_t row) { return static_cast<uint8_t>(cellAt(column, row) & 0xFF); }

uint8_t attrAt(uint16_t column, uint16_t row) { return static_cast<uint8_t>(cellAt(column, row) >> 8); }

std::string rowText(uint16_t row) {
    ensureVideo();
    std::string text;
    if (row < 1 || row > machine().videoRows) return text;
    for (uint16_t column = 1; column <= machine().videoColumns; ++column) {
        text.push_back(static_cast<char>(charAt(column, row)));
    }
    return text;
}

uint16_t cursorShape() { return machine().cursorShape; }
uint8_t cursorRow() { return machine().cursorRow; }
uint8_t cursorColumn() { return machine().cursorColumn; }
int cursorShapeSets() { return machine().cursorShapeSets; }
int cursorPositionSets() { return machine().cursorPositionSets; }
int videoModeQueries() { return machine().videoModeQueries; }

// ---- keyboard ----------------------------------------------------------------

void pushKey(uint8_t character, uint8_t scanCode) { machine().keys.push_back({character, scanCode}); }

// Code 338 becomes character 0 with scan code 82 (52h), the Ins key.
void pushKeyCode(int keyCode) {
    if (keyCode >= 256) {
        pushKey(0, static_cast<uint8_t>(keyCode - 256));
    } else {
        pushKey(static_cast<uint8_t>(keyCode), 0);
    }
}

void pushText(const std::string& text) {
    for (char c : text) pushKey(static_cast<uint8_t>(c), 0);
}

size_t keysLeft() { return machine().keys.size(); }

void setShiftFlags(uint8_t flags) { machine().shiftFlags = flags; }
uint8_t shiftFlags() { return machine().shiftFlags; }

void onKeyRead(std::function<void()> hook) { machine().onKeyRead = std::move(hook); }

void onIdle(std::function<void()> hook) { machine().onIdle = std::move(hook); }

// ---- clock and ports -----------------------------------------------------------

uint32_t now() { return machine().clock; }

void setClock(uint32_t hundredths) { machine().clock = hundredths; }

const std::vector<PortWrite>& portWrites() { return machine().portWrites; }

// Leaves no entry in portWrites, and a later portOut to the same port replaces the value.
void setPortValue(uint16_t port, uint8_t value) { machine().ports[port] = value; }

uint8_t portValue(uint16_t port) {
    // Looked up with find, so that reading an unknown port adds no entry.
    auto found = machine().ports.find(port);
    return found == machine().ports.end() ? 0 : found->second;
}

}  // namespace pc::fake

// ---- the services ---------------------------------------------------------------

namespace pc {

using fake::machine;

VideoMode getVideoMode() {
    ++machine().videoModeQueries;
    return {machine().mode, machine().columns};
}

uint16_t getFontInfo() { return machine().fontDx; }

uint16_t* videoMemory() {
    fake::ensureVideo();
    return machine().video.data();
}

uint16_t getCursorShape() { return machine().cursorShape; }

void setCursorShape(uint16_t shape) {
    machine().cursorShape = shape;
    ++machine().cursorShapeSets;
}

void setCursorPosition(uint8_t row, uint8_t column) {
    machine().cursorRow = row;
    machine().cursorColumn = column;
    ++machine().cursorPositionSets;
}

Keystroke readKeystroke() {
    fake::Machine& m = machine();
    if (m.onKeyRead) {
        auto hook = m.onKeyRead;  // the hook may replace itself
        hook();
    }
    // Checked after the hook, so the hook can still push the key that this read takes.
    if (m.keys.empty()) throw fake::NoMoreKeys{};
    Keystroke key = m.keys.front();
    m.keys.pop_front();
    // Insert flips when the key is read, not when it is pushed: 80h becomes 0, and the next Ins
    // restores it.
    if (key.character == 0 && key.scanCode == fake::insScanCode) m.shiftFlags ^= 0x80;
    return key;
}

bool keystrokeWaiting() { return !machine().keys.empty(); }

uint8_t readShiftFlags() { return machine().shiftFlags; }

uint8_t readCharNoEcho() {
    fake::Machine& m = machine();
    // The owed scan code comes before any queued key, without running the onKeyRead hook. An Ins
    // key thus takes two calls, 0 and then 52h, but only one keystroke.
    if (m.scanPending) {
        m.scanPending = false;
        return m.pendingScan;
    }
    Keystroke key = readKeystroke();
    if (key.character == 0) {
        m.scanPending = true;
        m.pendingScan = key.scanCode;
    }
    return key.character;
}

uint32_t clockHundredths() {
    fake::Machine& m = machine();
    // The 10000th read since the last tick or idle moves the clock by one hundredth and already
    // returns the new time.
    if (++m.readsWithoutIdle >= fake::readsPerTick) {
        m.readsWithoutIdle = 0;
        ++m.clock;
    }
    return m.clock;
}

// With the clock at FFFFFFF0h and `until` at 10h the difference is 20h, so the clock moves across
// the wrap. A time already past leaves it unchanged.
void idleUntil(uint32_t until) {
    fake::Machine& m = machine();
    if (m.onIdle) {
        auto hook = m.onIdle;  // the hook may replace itself
        hook();
    }
    m.readsWithoutIdle = 0;
    // The clock wraps: "later" is a positive signed difference.
    if (static_cast<int32_t>(until - m.clock) > 0) m.clock = until;
}

uint8_t portIn(uint16_t port) { return fake::portValue(port); }

void portOut(uint16_t port, uint8_t value) {
    // Kept as well as logged, so portIn reads back the last value written.
    machine().ports[port] = value;
    machine().portWrites.push_back({port, value, machine().clock});
}

}  // namespace pc
