#include "shell/startup.h"

int main(int argc, char** argv) { velko::shell_main(argc, argv); }
