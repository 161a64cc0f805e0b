// Program entry: everything happens in CORVIK10.
#include "app/procedures.h"

int main() { return corvik_main(); }
