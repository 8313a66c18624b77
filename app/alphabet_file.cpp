#include "app/alphabet_file.h"
