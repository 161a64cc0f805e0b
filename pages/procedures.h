// Page generation and viewing: the procedures other folders may call.
#pragma once

void CREATE_HTML();
void CREATE_THUMBNAILS();
void CREATE_GALLERY();
void READ_FORM();
void BROWSERS();
void RUN_BROWSER();
void RUN_BROWSER2();
void RUN_BROWSER3();
void VIEW_SOURCE();
