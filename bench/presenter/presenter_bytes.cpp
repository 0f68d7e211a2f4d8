// Bytes our presenter sends for each scene, on the terminal $TERM names.
#include <cstdio>
#include <string>

#include "bench/presenter/scenes.h"
#include "pc/terminal/capabilities.h"
#include "pc/terminal/presenter.h"

int main() {
    pc::terminal::Capabilities caps = pc::terminal::detectCapabilities(-1);
    pc::terminal::Presenter presenter(scenes::columns, scenes::rows, caps.features);
    scenes::Page page;
    pc::terminal::CursorState cursor{0, 0, false};
    std::string out;
    presenter.present(page.cells.data(), cursor, out);  // the takeover's clear
    for (const scenes::Scene& scene : scenes::all) {
        scene.draw(page);
        out.clear();
        presenter.present(page.cells.data(), cursor, out);
        std::printf("%s\t%zu\n", scene.name, out.size());
    }
    return 0;
}
