#include "app/app.h"

int main(int argc, char** argv) { runApplication(argc, argv, tvseekProgram); }
