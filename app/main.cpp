/*
 * Hands the command line to ui::ProgramEntry and returns its result.
 */
#include "ui/ProgramEntry.h"

int main(int argc, char** argv) { return ui::ProgramEntry(argc, argv); }
