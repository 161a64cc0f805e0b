// Placeholder until this procedure is built: it returns at once.
#include "config/procedures.h"

void MANUAL_SYS() {}
