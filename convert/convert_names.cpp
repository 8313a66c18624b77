#include "convert/convert_names.h"
