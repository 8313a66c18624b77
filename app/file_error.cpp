#include "app/file_error.h"
