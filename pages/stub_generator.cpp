// Placeholder until this procedure is built: it returns at once.
#include "pages/procedures.h"

void CREATE_HTML() {}
