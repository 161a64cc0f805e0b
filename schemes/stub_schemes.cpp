// Placeholder until this procedure is built: it returns at once.
#include "schemes/procedures.h"

void MAINT_SCHEME() {}
void UPD_SCHEME() {}
void READ_TABLE() {}
void SET_SCHEME() {}
void FORM_SCHEME() {}
void SET_DEFAULTS() {}
