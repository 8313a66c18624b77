// Placeholder until this window is built.
#include "ui/alphabet/alphabet_window.h"
