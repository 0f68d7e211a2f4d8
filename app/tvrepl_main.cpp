#include "app/app.h"

int main(int argc, char** argv) { app::runApplication(argc, argv, app::tvreplProgram); }
