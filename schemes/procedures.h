// Scheme management: the procedures other folders may call.
#pragma once

void MAINT_SCHEME();
void UPD_SCHEME();
void READ_TABLE();
void SET_SCHEME();
void FORM_SCHEME();
void SET_DEFAULTS();
