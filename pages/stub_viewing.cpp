// Placeholder until this procedure is built: it returns at once.
#include "pages/procedures.h"

void READ_FORM() {}
void BROWSERS() {}
void RUN_BROWSER() {}
void RUN_BROWSER2() {}
void RUN_BROWSER3() {}
void VIEW_SOURCE() {}
