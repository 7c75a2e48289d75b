// vestrum: maintains the urban cadastre on the central server.
#include "editor/shell/modMain.h"

int main(int argc, char** argv) { return modMain::Main(argc, argv); }
