// Start-up and the main menu.
#pragma once

#include "data/files.h"

void CORVIK10();
void G_OPENFILES();
void G_OPENFILES2(BoundFile& file);
void CRVG_BASE();
void CRV_MAIN();

// The process around CORVIK10: terminal checks, the curses terminal, signal handling, and
// one handler that restores the terminal on any internal fault. Returns the exit status.
int corvik_main();
