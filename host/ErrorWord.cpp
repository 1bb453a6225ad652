#include "host/ErrorWord.h"

// C linkage and the export come from the declaration.
int32_t err_ = 0;
