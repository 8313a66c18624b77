// Placeholder until this window is built.
#include "ui/about/about_window.h"
