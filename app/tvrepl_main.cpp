/*
 * Starts the shared program flow with the find-and-replace description.
 */
#include "app/app.h"
#include "app/program_flow.h"

int main(int argc, char** argv) { app::runApplication(argc, argv, app::tvreplProgram); }
