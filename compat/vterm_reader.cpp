// libvterm (the engine of neovim's and vim's terminals) through the
// end-to-end harness: the command on a pseudo-terminal, its output read
// into libvterm.
//
//     vterm_reader COLS ROWS CWD -- COMMAND...
//
// Commands on stdin, one a line: "snap" (answers one JSON line: cells, rows
// of [text, fg, bg, bold, blink, reverse] with fg/bg as ANSI indexes or null
// for the default, and cursor, [row, column, visible]), "resize COLS ROWS",
// "alive", "quit".
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/term_session.h"

extern char** environ;

namespace {

// A colour as the ANSI index the matrix compares (the PC order undone
// again), "null" for the default.
std::string ansiColour(const VTermColor& colour) {
    int pc = tvterm::pcColour(colour, -2);
    if (pc == -2) return "null";
    if (pc < 0) return "-1";
    return std::to_string((pc & 0x0A) | ((pc & 1) << 2) | ((pc >> 2) & 1));
}

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string snap(const tvterm::TermSession& session) {
    std::string out = "[";
    for (int row = 0; row < session.rows(); ++row) {
        out += row ? ",[" : "[";
        for (int col = 0; col < session.cols(); ++col) {
            tvterm::Cell cell = session.cell(row, col);
            if (col) out += ',';
            out += '[' + jsonText(cell.utf8) + ',' + ansiColour(cell.fg) + ',' + ansiColour(cell.bg) + ',' +
                   (cell.bold ? "true" : "false") + ',' + (cell.blink ? "true" : "false") + ',' +
                   (cell.reverse ? "true" : "false") + ']';
        }
        out += ']';
    }
    return "{\"cells\":" + out + "],\"cursor\":[" + std::to_string(session.cursorRow()) + ',' +
           std::to_string(session.cursorCol()) + ',' + (session.cursorVisible() ? "true" : "false") + "]}";
}

void answer(const std::string& line) {
    std::string out = line + "\n";
    (void)!write(STDOUT_FILENO, out.data(), out.size());
}

}  // namespace

int main(int argc, char** argv) {
    int split = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            split = i;
            break;
        }
    }
    if (split != 4 || split + 1 >= argc) {
        std::fprintf(stderr, "usage: vterm_reader COLS ROWS CWD -- COMMAND...\n");
        return 2;
    }
    tvterm::StartOptions options;
    options.cols = std::atoi(argv[1]);
    options.rows = std::atoi(argv[2]);
    options.cwd = argv[3];
    std::vector<std::string> command(argv + split + 1, argv + argc);
    tvterm::Environment env;
    for (char** e = environ; *e != nullptr; ++e) env.vars.emplace_back(*e);
    std::string error;
    auto session = tvterm::TermSession::start(command, env, options, &error);
    if (!session) {
        std::fprintf(stderr, "vterm_reader: %s\n", error.c_str());
        return 1;
    }
    answer("ready");
    std::string pending;
    for (;;) {
        session->pump(20);
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, 0) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::istringstream words(pending.substr(0, end));
            pending.erase(0, end + 1);
            std::string verb;
            words >> verb;
            if (verb == "snap") {
                session->pump(50);
                answer(snap(*session));
            } else if (verb == "resize") {
                int cols = 0, rows = 0;
                words >> cols >> rows;
                session->resize(cols, rows);
                answer("ok");
            } else if (verb == "alive") {
                answer(session->running() ? "yes" : "no");
            } else {
                return 0;  // the session's destructor ends the command
            }
        }
    }
    return 0;
}
