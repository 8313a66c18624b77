// Placeholder until this window is built.
#include "shellmenu/context_preview.h"
