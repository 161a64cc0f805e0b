// System configuration: the procedures other folders may call.
#pragma once

void MANUAL_SYS();
void AUTO_SET();
