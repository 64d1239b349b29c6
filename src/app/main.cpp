/*
 * Hands the process arguments to the application class, whose result becomes the exit code.
 */
#include "CReadQTMData_V02App.h"

int main(int argc, char* argv[]) { return virko::CReadQTMData_V02App::Main(argc, argv); }
