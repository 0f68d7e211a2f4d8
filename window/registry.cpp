// Window records, the window list and the owner map: the one gate through
// which a window cell reaches the screen, and the window cursor.
#include <new>

#include "base/allocation.h"
#include "base/screen.h"
#include "pc/pc.h"
#include "window/owner_map.h"
#include "window/window.h"

namespace window {

base::IterableList* windowList = nullptr;
namespace {
Window* newestWindow = nullptr;
}  // namespace

Window* activeWindow() { return newestWindow; }
Window* topWindow() { return newestWindow; }
void (*windowErrorHandler)() = windowAllocFailure;

Window** ownerMap = nullptr;
uint16_t screenCols = 0;
uint16_t screenRows = 0;
void* (*windowAllocate)(size_t size) = base::allocate;

namespace {

// The list object itself lives here from module start to module end.
alignas(base::IterableList) unsigned char listStorage[sizeof(base::IterableList)];

void reportAllocFailure() {
    if (windowErrorHandler) windowErrorHandler();
}

// Creates the map with the first window. A failed allocation leaves it null
// and a later window tries again; until then no window draws.
void createOwnerMap() {
    base::Screen screen;
    screen.getSize(screenCols, screenRows);
    uint32_t entries = uint32_t(screenCols) * screenRows;
    if (entries == 0) return;
    ownerMap = static_cast<Window**>(windowAllocate(entries * sizeof(Window*)));
    if (!ownerMap) {
        reportAllocFailure();
        return;
    }
    clearOwnerMap();
}

// The screen cells a window's rectangle covers, clipped to the screen. The
// window's origin may be 0, so its first column or row lies off the screen.
struct Span {
    uint32_t firstCol, lastCol, firstRow, lastRow;
    bool empty() const { return firstCol > lastCol || firstRow > lastRow; }
};

Span screenSpan(const Window& w) {
    Span s;
    s.firstCol = w.col < 1 ? 1 : w.col;
    s.firstRow = w.row < 1 ? 1 : w.row;
    uint32_t lastCol = uint32_t(w.col) + w.width;  // one past the last column
    uint32_t lastRow = uint32_t(w.row) + w.height;
    s.lastCol = (lastCol == 0 ? 0 : lastCol - 1);
    s.lastRow = (lastRow == 0 ? 0 : lastRow - 1);
    if (s.lastCol > screenCols) s.lastCol = screenCols;
    if (s.lastRow > screenRows) s.lastRow = screenRows;
    if (w.width == 0 || w.height == 0) s.lastCol = 0;
    return s;
}

}  // namespace

void clearOwnerMap() {
    if (!ownerMap) return;
    uint32_t entries = uint32_t(screenCols) * screenRows;
    for (uint32_t i = 0; i < entries; ++i) ownerMap[i] = nullptr;
}

Window* ownerOf(uint16_t column, uint16_t row) {
    if (!ownerMap || column < 1 || row < 1 || column > screenCols || row > screenRows) return nullptr;
    return ownerMap[ownerIndex(column, row)];
}

void windowAllocFailure() {
    static const char message[] = "\aWindow Error: allocation failure\n";
    pc::consoleWrite(message, sizeof message - 1);
    pc::consoleWrite("\n", 1);
}

Window::Window(uint16_t col_, uint16_t row_, uint16_t width_, uint16_t height_, uint8_t attr_,
               uint8_t frameAttr_, uint16_t frameStyle_, const base::String& title_, uint16_t wrap_)
    : title(title_) {
    if (!ownerMap) createOwnerMap();

    if (row_ > screenRows || col_ > screenCols) {
        row_ = 1;
        col_ = 1;
    }
    row = row_;
    col = col_;
    height = height_;
    width = width_;
    cursorRow = 2;
    cursorCol = 2;
    centredLength = 0;
    promptKey = 0;
    attr = attr_;
    frameAttr = frameAttr_;
    frameStyle = frameStyle_;
    wrap = wrap_;
    hidden = 1;
    cells = nullptr;

    if (frameStyle == frameNone) title = base::String();

    if (windowList) windowList->add(this);

    // A window of no cells has nothing to store; that is not a failure.
    uint32_t count = uint32_t(height) * width;
    if (count) {
        cells = static_cast<Cell*>(windowAllocate(count * sizeof(Cell)));
        if (cells)
            for (uint32_t i = 0; i < count; ++i) cells[i] = Cell{0, 0};
        else
            reportAllocFailure();
    }

    newestWindow = this;

    claimCells();

    // The interior starts blank; the ring holds only what writes put there.
    if (cells) {
        for (uint32_t r = 2; r + 1 <= height; ++r)
            for (uint32_t c = 2; c + 1 <= width; ++c) cells[(r - 1) * width + (c - 1)] = Cell{attr, ' '};
    }
}

Window::~Window() {
    Window* next = nullptr;
    if (windowList) {
        windowList->remove(this);
        windowList->toFirst();
        next = static_cast<Window*>(windowList->currentItem());
    }
    newestWindow = next;

    // Our entries go now, so a window later made at this address can never
    // inherit them. Only our own rectangle can hold them.
    if (ownerMap) {
        Span s = screenSpan(*this);
        if (!s.empty())
            for (uint32_t r = s.firstRow; r <= s.lastRow; ++r)
                for (uint32_t c = s.firstCol; c <= s.lastCol; ++c) {
                    Window*& entry = ownerMap[ownerIndex(c, r)];
                    if (entry == this) entry = nullptr;
                }
    }

    base::release(cells);
    cells = nullptr;
}

void Window::claimCells() {
    // Without its buffer a window shows nothing, so it claims nothing either.
    if (hidden || !ownerMap || !cells) return;
    if (row == 1 && col == 1 && height == screenRows && width == screenCols) {
        uint32_t entries = uint32_t(screenCols) * screenRows;
        for (uint32_t i = 0; i < entries; ++i) ownerMap[i] = this;
        return;
    }
    Span s = screenSpan(*this);
    if (s.empty()) return;
    for (uint32_t r = s.firstRow; r <= s.lastRow; ++r) {
        Window** entry = &ownerMap[ownerIndex(s.firstCol, r)];
        for (uint32_t c = s.firstCol; c <= s.lastCol; ++c) *entry++ = this;
    }
}

void Window::drawCell(uint16_t c, uint16_t r, uint8_t attribute, uint8_t character) {
    if (!ownerMap || !cells) return;
    if (c < 1 || r < 1 || c > width || r > height) return;
    uint32_t screenCol = uint32_t(col) + c - 1;
    uint32_t screenRow = uint32_t(row) + r - 1;
    if (screenCol < 1 || screenRow < 1 || screenCol > screenCols || screenRow > screenRows) return;
    if (ownerMap[ownerIndex(screenCol, screenRow)] != this) return;
    base::Screen screen;
    screen.putCell(uint16_t(screenCol), uint16_t(screenRow), character, attribute);
}

void Window::moveCursor(uint16_t c, uint16_t r) {
    // Column or row 0 would put the hardware cursor before the window.
    if (c < 1 || r < 1) return;
    if (r > height) return;
    if (uint32_t(c) + 1 > width) return;  // never the right frame column
    if (this != activeWindow()) return;
    uint32_t screenCol = uint32_t(col) + c - 1;
    uint32_t screenRow = uint32_t(row) + r - 1;
    if (screenRow < 1 || screenRow > screenRows) return;
    if (screenCol < 1 || screenCol + 1 > screenCols) return;  // never the last screen column
    cursorRow = r;
    cursorCol = c;
    base::Screen screen;
    screen.setCursorPos(uint16_t(screenCol), uint16_t(screenRow));
}

void windowModuleInit() {
    windowList = new (listStorage) base::IterableList;
    newestWindow = nullptr;
}

void windowModuleFini() {
    // Destroying the list releases its nodes, never the windows they name.
    if (windowList) windowList->~IterableList();
    windowList = nullptr;
    // The map lives until the program ends, which is now.
    base::release(ownerMap);
    ownerMap = nullptr;
    screenCols = 0;
    screenRows = 0;
}

}  // namespace window
