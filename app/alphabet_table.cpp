#include "app/alphabet_table.h"
